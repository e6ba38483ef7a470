' A numeric loop: a running sum of Mod(i * 7, 13), kept below 10,007, for
' i = 1 to 30,000, 100 times.
Dim s As Num, i As Num, r As Num
For r = 1 To 100
  For i = 1 To 30000
    s = Mod(s + Mod(i * 7, 13), 10007)
  Next
Next
MsgBox 0, "" & s

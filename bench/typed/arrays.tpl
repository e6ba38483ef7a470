' Nested loops over an array: fill 1000 elements, then sum them 300 times,
' each sum folded into a checksum below 10,007.
Dim a(1000) As Num
Dim s As Num, c As Num, i As Num, r As Num
For i = 1 To 1000
  a(i) = Mod(i, 10)
Next
For r = 1 To 300
  s = 0
  For i = 1 To 1000
    s = s + a(i)
  Next
  c = Mod(c * 3 + s + r, 10007)
Next
MsgBox 0, "" & c

' A function with five locals besides its argument, called on every pass;
' 10,000 passes, 15 times.
Function Spread(ByVal n As Num) As Num
  Local a As Num, b As Num, c As Num, d As Num, e As Num
  a = n * 2
  b = a + 3
  c = Mod(b, 7)
  d = a + c
  e = Mod(d * c, 11)
  Function = a + b + c + d + e
End Function
Dim s As Num, i As Num, r As Num
For r = 1 To 15
  For i = 1 To 10000
    s = Mod(s + Spread(Mod(i + r, 1000)), 10007)
  Next
Next
MsgBox 0, "" & s

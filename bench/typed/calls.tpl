' A call-heavy loop: a function of three arguments passed by value and a sub
' that raises its argument by reference, each called on every pass; 2,000
' passes, 100 times, each round's sums folded into a checksum.
Function Mix(ByVal a As Num, ByVal b As Num, ByVal c As Num) As Num
  Function = a * 2 + b - c
End Function
Sub Bump(ByRef x As Num)
  x = x + 1
End Sub
Dim s As Num, n As Num, c As Num, i As Num, r As Num
For r = 1 To 100
  s = 0
  n = 0
  For i = 1 To 2000
    s = s + Mix(Mod(i + r, 10), 3, 1)
    Bump(n)
  Next
  c = Mod(c * 3 + s + n, 10007)
Next
MsgBox 0, "" & c

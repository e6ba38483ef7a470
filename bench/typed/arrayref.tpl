' Arrays passed by reference: a Sub that changes every element of a small
' array and a Function that sums it, both called on every pass; 10,000
' passes, 6 times.
Sub Stir(ByRef v() As Num, ByVal n As Num, ByVal k As Num)
  Local i As Num
  For i = 1 To n
    v(i) = Mod(v(i) * 3 + k + i, 1000)
  Next
End Sub
Function Total(ByRef v() As Num, ByVal n As Num) As Num
  Local i As Num, t As Num
  For i = 1 To n
    t = t + v(i)
  Next
  Function = t
End Function
Dim a(10) As Num, s As Num, r As Num, q As Num
For q = 1 To 6
  For r = 1 To 10000
    Stir(a, 10, Mod(r + q, 7))
    s = Mod(s + Total(a, 10), 10007)
  Next
Next
MsgBox 0, "" & s

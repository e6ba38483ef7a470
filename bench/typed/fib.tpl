' Recursive calls: fib(23) by the plain double recursion, 3 times.
Function Fib(ByVal n As Num) As Num
  If n < 2 Then
    Function = n
  Else
    Function = Fib(n - 1) + Fib(n - 2)
  End If
End Function
Dim s As Num, r As Num
For r = 1 To 3
  s = Mod(s + Fib(23), 10007)
Next
MsgBox 0, "" & s

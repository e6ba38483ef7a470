' Deep recursion: the Ackermann function A(3, 6), 172,233 calls, nesting 511
' deep.
Function Ack(ByVal m As Num, ByVal n As Num) As Num
  If m = 0 Then
    Function = n + 1
  ElseIf n = 0 Then
    Function = Ack(m - 1, 1)
  Else
    Function = Ack(m - 1, Ack(m, n - 1))
  End If
End Function
MsgBox 0, "" & Ack(3, 6)

' A branch-heavy loop: IF/ELSEIF and SELECT CASE on the remainders of i, for
' i = 1 to 10,000, 50 times; each pass's sum is folded into a checksum.
Dim s As Num, c As Num, i As Num, k As Num, r As Num
For r = 1 To 50
  s = 0
  For i = 1 To 10000
    k = Mod(i, 7)
    If k = 0 Then
      s = s + 3
    ElseIf k < 3 Then
      s = s + 1
    ElseIf k = 5 Then
      s = s - 1
    Else
      s = s + 2
    End If
    Select Case Mod(i + r, 5)
      Case 0
        s = s + 7
      Case 1, 2
        s = s - 2
      Case 3 To 4
        s = s + 1
    End Select
  Next
  c = Mod(c * 3 + s, 10007)
Next
MsgBox 0, "" & c

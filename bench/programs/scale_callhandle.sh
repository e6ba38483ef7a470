#!/usr/bin/env bash
# sizes: 5000 10000 20000
# N script functions, then N calls, each by the handle digits of one of them
# (Function_GetPtr), with the sum of their results.
n=$1
for ((i = 1; i <= n; i++)); do
  echo "Function F$i(ByVal x As Long) As Long"
  echo "  Function = x + $i"
  echo "End Function"
done
echo "Dim h As String, s As Long, r As Long, i As Long"
echo "h = Trim\$(Str\$(Function_GetPtr(F$n)))"
echo "For i = 1 To $n"
echo "  Call h(i) To r"
echo "  s = s + r"
echo "Next"
echo "MsgBox 0, \"\" & s"

#!/usr/bin/env bash
# A recursion of depth N that passes an instance of a type down by reference,
# each level with locals of its own, run 4 times. Prints the script for the
# size given as the argument.
# sizes: 1000 4000 16000
n=${1:-16000}
echo "Type T"
echo "  a As Long"
echo "End Type"
echo "Dim g As T, i As Long"
echo "Sub R(p As T, ByVal d As Long)"
echo "  Local x As Long, s As String"
echo "  s = \"abc\""
echo "  x = d"
echo "  p.a = p.a + 1"
echo "  If d > 1 Then R(p, d - 1)"
echo "End Sub"
echo "For i = 1 To 4"
echo "  R(g, $n)"
echo "Next"
echo 'MsgBox 0, "" & g.a'

# ExecuteCode of one long text: N lines built in a loop and run at once, then
# the counts it left. With "script" as the second argument it prints the same
# lines as a script of their own, for the cost of the text read from a file.
# sizes: 5000 20000 80000
n=${1:-160000}
# About 200 characters a line, most of them in one literal: 1, 4 and 16 MB.
line="Incr n : Decr m : If n < 0 Then MsgBox 0, \"\"$(printf '%0170d' 0)\"\""
echo 'Dim n As Long, m As Long'
if [ "${2:-}" = script ]; then
  plain=${line//\"\"/\"}
  for ((i = 0; i < n; i++)); do echo "$plain"; done
else
  echo 'Dim i As Long, t As String'
  echo "For i = 1 To $n"
  echo "  t = t & \"$line\" & \$CRLF"
  echo 'Next'
  echo 'ExecuteCode t'
fi
echo 'MsgBox 0, "" & n & " " & m'

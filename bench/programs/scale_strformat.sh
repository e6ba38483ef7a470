#!/usr/bin/env bash
# sizes: 5000 10000 20000
# One StrFormat$ of a mask with N tags {1} .. {N}, in reverse order between
# runs of plain text, and N arguments; then the length of the result and a
# check of its ends.
n=$1
echo "Dim m As String, t As String, i As Long"
echo "For i = $n To 1 Step -1"
echo "  m = m & \"{\" & TStr\$(i) & \"} and a run of plain text-\""
echo "Next"
printf 't = StrFormat$(m'
for ((i = 1; i <= n; i++)); do printf ', "a%d"' "$i"; done
echo ')'
echo "MsgBox 0, Left\$(t, 8) & Right\$(t, 4) & \" \" & Len(t)"

#!/usr/bin/env bash
# sizes: 2500 5000 10000
# One Using$ of a mask with N fields, a number field and a text field in
# turn between runs of plain text, and N values to fill them; then the length
# of the result and its ends.
n=$1
echo "Dim m As String, t As String"
echo "m = Repeat\$($((n / 2)), \"[##.#] a line of plain text between the fields & and on \")"
printf 't = Using$(m'
for ((i = 1; i <= n; i++)); do
  if ((i % 2)); then printf ', %d.25' "$i"; else printf ', "v%d"' "$i"; fi
done
echo ')'
echo "MsgBox 0, Left\$(t, 14) & Right\$(t, 10) & \" \" & Len(t)"

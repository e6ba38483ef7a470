' Sorting: 20,000 values from a linear congruential generator sorted by a
' quicksort with an explicit stack, and the first 2,000 of them by an insertion
' sort; the result is an order-sensitive checksum of each sorted array.
Dim a(20000) As Num, b(2000) As Num, lows(64) As Num, highs(64) As Num
Dim n As Num, m As Num, x As Num, i As Num, j As Num, k As Num
Dim first As Num, last As Num, p As Num, t As Num, sp As Num, c1 As Num, c2 As Num
n = 20000
m = 2000
x = 1
For i = 1 To n
  x = Mod(x * 1309 + 13849, 32768)
  a(i) = x
  If i <= m Then b(i) = x
Next

' Quicksort: the smaller part is sorted next, the larger one waits on the stack.
sp = 1
lows(1) = 1
highs(1) = n
While sp > 0
  first = lows(sp)
  last = highs(sp)
  sp = sp - 1
  While first < last
    p = a((first + last) \ 2)
    i = first
    j = last
    Do
      While a(i) < p
        i = i + 1
      Wend
      While a(j) > p
        j = j - 1
      Wend
      If i <= j Then
        t = a(i)
        a(i) = a(j)
        a(j) = t
        i = i + 1
        j = j - 1
      End If
    Loop Until i > j
    If j - first < last - i Then
      If i < last Then
        sp = sp + 1
        lows(sp) = i
        highs(sp) = last
      End If
      last = j
    Else
      If first < j Then
        sp = sp + 1
        lows(sp) = first
        highs(sp) = j
      End If
      first = i
    End If
  Wend
Wend

' Insertion sort.
For i = 2 To m
  k = b(i)
  j = i - 1
  Do While j >= 1
    If b(j) <= k Then Exit Do
    b(j + 1) = b(j)
    j = j - 1
  Loop
  b(j + 1) = k
Next

For i = 1 To n
  c1 = Mod(c1 * 31 + a(i), 1009)
Next
For i = 1 To m
  c2 = Mod(c2 * 31 + b(i), 1009)
Next
MsgBox 0, c1 & "," & c2

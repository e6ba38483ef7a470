-- Sorting: 20,000 values from a linear congruential generator sorted by a
-- quicksort with an explicit stack, and the first 2,000 of them by an insertion
-- sort; the result is an order-sensitive checksum of each sorted array.
local a, b, lows, highs = {}, {}, {}, {}
local n, m = 20000, 2000
local x = 1
for i = 1, n do
  x = (x * 1309 + 13849) % 32768
  a[i] = x
  if i <= m then b[i] = x end
end

-- Quicksort: the smaller part is sorted next, the larger one waits on the stack.
local sp = 1
lows[1], highs[1] = 1, n
while sp > 0 do
  local first, last = lows[sp], highs[sp]
  sp = sp - 1
  while first < last do
    local p = a[(first + last) // 2]
    local i, j = first, last
    repeat
      while a[i] < p do i = i + 1 end
      while a[j] > p do j = j - 1 end
      if i <= j then
        a[i], a[j] = a[j], a[i]
        i = i + 1
        j = j - 1
      end
    until i > j
    if j - first < last - i then
      if i < last then
        sp = sp + 1
        lows[sp], highs[sp] = i, last
      end
      last = j
    else
      if first < j then
        sp = sp + 1
        lows[sp], highs[sp] = first, j
      end
      first = i
    end
  end
end

-- Insertion sort.
for i = 2, m do
  local k = b[i]
  local j = i - 1
  while j >= 1 do
    if b[j] <= k then break end
    b[j + 1] = b[j]
    j = j - 1
  end
  b[j + 1] = k
end

local c1, c2 = 0, 0
for i = 1, n do c1 = (c1 * 31 + a[i]) % 1009 end
for i = 1, m do c2 = (c2 * 31 + b[i]) % 1009 end
print(c1 .. "," .. c2)

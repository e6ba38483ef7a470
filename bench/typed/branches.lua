-- A branch-heavy loop: if/elseif chains on the remainders of i, for
-- i = 1 to 10,000, 50 times; each pass's sum is folded into a checksum.
local c = 0
for r = 1, 50 do
  local s = 0
  for i = 1, 10000 do
    local k = i % 7
    if k == 0 then s = s + 3
    elseif k < 3 then s = s + 1
    elseif k == 5 then s = s - 1
    else s = s + 2 end
    local m = (i + r) % 5
    if m == 0 then s = s + 7
    elseif m == 1 or m == 2 then s = s - 2
    elseif m >= 3 and m <= 4 then s = s + 1 end
  end
  c = (c * 3 + s) % 10007
end
print(c)

-- Recursive calls: fib(23) by the plain double recursion, 3 times.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local s = 0
for r = 1, 3 do s = (s + fib(23)) % 10007 end
print(s)

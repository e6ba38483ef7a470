-- An array of records: 1000 tables of three fields filled, then their fields
-- summed 100 times.
local b = {}
for i = 1, 1000 do
  b[i] = {id = i, qty = (i * 7) % 13, price = (i % 50) * 0.25}
end
local s = 0.0
for r = 1, 100 do
  for i = 1, 1000 do
    s = s + b[i].qty * b[i].price + b[i].id
  end
end
print(math.floor(s))

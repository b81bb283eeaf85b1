local f = string.rep('%c', 1 << 16)
for i = 1, 100 do os.date(f) end
return {}
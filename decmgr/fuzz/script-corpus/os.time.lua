for i = 1, 50000 do os.time({ year = 2020, month = 1, day = 1 }) end
return {}
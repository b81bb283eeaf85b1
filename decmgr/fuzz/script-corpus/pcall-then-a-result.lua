pcall(function() while true do end end)
return { title = 'escaped' }
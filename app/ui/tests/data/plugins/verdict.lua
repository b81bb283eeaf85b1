-- Test plug-in: its verdict is the first word of the message ("PASS", "WARN" or "FAIL"); it does
-- not apply to other messages and recommends no aperture.
local P = { title = "Verdict", description = "The message's first word as the verdict.", default_on = false }

local STATUS = { PASS = "pass", WARN = "warn", FAIL = "fail" }

function P.run(code, scan, always)
  local status = STATUS[string.match(code.message or "", "^(%u+)")]
  if status == nil then return nil end
  return { status = status, message = code.message }
end

return P

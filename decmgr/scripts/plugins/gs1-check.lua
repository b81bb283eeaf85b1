-- GS1 check: splits the data of a GS1 symbol into its Application Identifier elements and checks
-- each against the GS1 rules (format, length, check digit, dates, pairs that belong together).
local message = require("message")

local STATUS = { [0] = "pass", [1] = "warn", [2] = "fail" }

local P = {
  title = _("GS1 Check"),
  description = _("Checks the Application Identifier elements of GS1 symbols against the GS1 rules."),
  default_on = true,
}

function P.run(code, scan, always)
  -- Without data there is nothing to check: no result, whatever the symbol was taken for.
  if (code.message or "") == "" then return nil end
  if not message.is_gs1(code) then
    if not always then return nil end
    return { status = "na", message = _("Not a GS1 symbol.") }
  end
  local result = gs1.check(code.message)
  local details = {}
  for i, e in ipairs(result.elements) do
    details[i] = {
      id = e.ai,
      element = e.title,
      value = e.data,
      status = STATUS[e.status] or "fail",
      description = e.info,
      notes = e.association,
      errors = e.errors,
      warnings = e.warnings,
    }
  end
  return {
    status = STATUS[result.status] or "fail",
    message = result.bracketed,
    details = details,
  }
end

return P

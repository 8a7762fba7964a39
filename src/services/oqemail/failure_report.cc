#include "services/oqemail/failure_report.h"

#include "base/mustache/mustache.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"

namespace ovra::oqemail {
namespace {

constexpr std::string_view kReceiverLines =
    "{{#receivers}}  • {{Name}} ({{Email}}) - ❌ IKKE LEVERT\n{{/receivers}}";

constexpr std::string_view kReport = R"(<html>
<body style="font-family: Arial, sans-serif;">
<h2 style="color: #d9534f;">⚠️ E-post Leveringsfeil</h2>
<p>En e-post som skulle sendes kunne ikke leveres til mottaker(ne).</p>
<h3>Feildetaljer:</h3>
<table style="border-collapse: collapse; width: 100%;">
<tr>
<td style="padding: 8px; background: #f5f5f5;"><strong>Årsak:</strong></td>
<td style="padding: 8px;">{{{reason}}}</td>
</tr>
<tr>
<td style="padding: 8px; background: #f5f5f5;"><strong>Status:</strong></td>
<td style="padding: 8px;">{{{status}}}</td>
</tr>
<tr>
<td style="padding: 8px; background: #f5f5f5;"><strong>Message ID:</strong></td>
<td style="padding: 8px;"><code>{{{message_id}}}</code></td>
</tr>
<tr>
<td style="padding: 8px; background: #f5f5f5;"><strong>Tidspunkt:</strong></td>
<td style="padding: 8px;">{{{time}}}</td>
</tr>
</table>
<h3>Mottakere som IKKE fikk e-posten:</h3>
<pre>{{{receivers}}}</pre>
<h3>Hva bør du gjøre?</h3>
<ul>
<li>Verifiser at e-postadressene er korrekte</li>
<li>Kontakt mottaker(ne) via telefon eller alternativ e-postadresse</li>
<li>Send e-posten manuelt hvis nødvendig</li>
</ul>
<hr style="margin: 30px 0;">
<h3>Original e-post som skulle sendes:</h3>
<p><strong>Emne:</strong> {{subject}}</p>
<div style="border-left: 3px solid #ccc; padding-left: 15px; margin: 20px 0;">{{{body}}}</div>
<p style="color: #999; font-size: 12px; margin-top: 40px;">
Denne rapporten ble automatisk generert av OvraGIS e-post tracking system.
</p>
</body>
</html>
)";

// Every receiver is listed: the service does not say which of them the mail failed to reach.
Result<std::string> ReceiverList(const Mail& mail) {
  const std::pair<std::string_view, const MailReceivers&> groups[] = {
      {"", mail.to}, {"\nCC:\n", mail.cc}, {"\nBCC:\n", mail.bcc}};
  std::string list;
  for (const auto& [heading, receivers] : groups) {
    if (receivers.empty()) continue;
    const Value context = ValueMap{{"receivers", ToValue(receivers)}};
    ASSIGN_OR_RETURN(const std::string lines, mustache::Render(kReceiverLines, context));
    list.append(heading).append(lines);
  }
  return list;
}

}  // namespace

Result<Mail> NewFailureReport(const Mail& failed, const Recipient& receiver,
                              const DeliveryFailure& failure) {
  ASSIGN_OR_RETURN(const std::string receivers, ReceiverList(failed));
  const Value context = ValueMap{
      {"reason", failure.reason},
      {"status", failure.status},
      {"message_id", failure.message_id},
      {"time", oqtime::Format(failure.noticed, oqtime::kDateTime, oqtime::DeviceLocation())},
      {"receivers", receivers},
      {"subject", failed.subject},
      {"body", failed.html_body},
  };
  ASSIGN_OR_RETURN(std::string body, mustache::Render(kReport, context));
  return Mail{.sender_org_num = failed.sender_org_num,
              .to = {receiver},
              .subject = Sprintf("⚠️ E-post leveringsfeil: %s", failed.subject),
              .html_body = std::move(body)};
}

}  // namespace ovra::oqemail

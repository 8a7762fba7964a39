/*
 * Renders the report in two passes: the receivers of the failed mail become text lines first, and
 * those lines then go as one value into the HTML page. One flag on the failure picks the set of
 * Norwegian texts, and the mark of that set stands behind each receiver. An error in either pass
 * is returned in place of a mail. Nothing is sent here; the caller gets a plain mail and has to
 * send it.
 */
#include "services/oqemail/failure_report.h"

#include "base/mustache/mustache.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"

namespace ovra::oqemail {
namespace {

// Name and address are escaped in this pass, so "Kari <Li>" becomes "Kari &lt;Li&gt;". The mark is
// no field of a receiver; it is found in the context around the list.
constexpr std::string_view kReceiverLines =
    "{{#receivers}}  • {{Name}} ({{Email}}) - {{{mark}}}\n{{/receivers}}";

// What a report says, by whether the mail failed or its fate is not known.
struct ReportTexts {
  std::string_view subject;
  std::string_view heading;
  std::string_view summary;
  std::string_view receivers_heading;
  std::string_view mark;
};

constexpr ReportTexts kUndelivered = {
    .subject = "⚠️ E-post leveringsfeil: ",
    .heading = "⚠️ E-post Leveringsfeil",
    .summary = "En e-post som skulle sendes kunne ikke leveres til mottaker(ne).",
    .receivers_heading = "Mottakere som IKKE fikk e-posten:",
    .mark = "❌ IKKE LEVERT"};
constexpr ReportTexts kUnknown = {
    .subject = "⚠️ Ukjent leveringsstatus for e-post: ",
    .heading = "⚠️ Ukjent leveringsstatus",
    .summary = "Vi fikk ikke bekreftet at en e-post som ble sendt kom fram til mottaker(ne).",
    .receivers_heading = "Mottakere der leveringen ikke er bekreftet:",
    .mark = "❔ UKJENT"};

// Triple braces insert a value as it stands, double braces escape it. The receiver lines were
// escaped in their own pass and would show "&amp;lt;" if escaped again, and the body is HTML
// already. The subject is plain text, so "Gran & furu" has to become "Gran &amp; furu".
constexpr std::string_view kReport = R"(<html>
<body style="font-family: Arial, sans-serif;">
<h2 style="color: #d9534f;">{{{heading}}}</h2>
<p>{{{summary}}}</p>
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
<h3>{{{receivers_heading}}}</h3>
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
Result<std::string> ReceiverList(const Mail& mail, std::string_view mark) {
  const std::pair<std::string_view, const MailReceivers&> groups[] = {
      {"", mail.to}, {"\nCC:\n", mail.cc}, {"\nBCC:\n", mail.bcc}};
  std::string list;
  for (const auto& [heading, receivers] : groups) {
    // An empty group is skipped together with its heading, so no "CC:" stands over nothing.
    if (receivers.empty()) continue;
    const Value context = ValueMap{{"receivers", ToValue(receivers)}, {"mark", mark}};
    ASSIGN_OR_RETURN(const std::string lines, mustache::Render(kReceiverLines, context));
    list.append(heading).append(lines);
  }
  return list;
}

}  // namespace

Result<Mail> NewFailureReport(const Mail& failed, const Recipient& receiver,
                              const DeliveryFailure& failure) {
  const ReportTexts& texts = failure.unknown ? kUnknown : kUndelivered;
  ASSIGN_OR_RETURN(const std::string receivers, ReceiverList(failed, texts.mark));
  // A status that an earlier check saw is kept even when the outcome is unknown: "processing"
  // stays, and only an empty one becomes "ukjent".
  const std::string status = failure.unknown && failure.status.empty() ? "ukjent" : failure.status;
  const Value context = ValueMap{
      {"heading", texts.heading},
      {"summary", texts.summary},
      {"receivers_heading", texts.receivers_heading},
      {"reason", failure.reason},
      {"status", status},
      {"message_id", failure.message_id},
      {"time", oqtime::Format(failure.noticed, oqtime::kDateTime, oqtime::DeviceLocation())},
      {"receivers", receivers},
      {"subject", failed.subject},
      {"body", failed.html_body},
  };
  ASSIGN_OR_RETURN(std::string body, mustache::Render(kReport, context));
  // Under the failed mail's organisation number the report uses the same sender setting as that
  // mail did.
  return Mail{.sender_org_num = failed.sender_org_num,
              .to = {receiver},
              .subject = std::string(texts.subject) + failed.subject,
              .html_body = std::move(body)};
}

}  // namespace ovra::oqemail

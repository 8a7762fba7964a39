// The two e-mails of an application: the invoice after an accepted submission, and the preview.
#include <functional>

#include "auth/user/user.h"
#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/settings/settings.h"
#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "zedavudav/forestfund/forestfund.h"
#include "zedavudav/organisation/organisation.h"
#include "zedavudav/reports/stored.h"

namespace ovra::forestfund {
namespace {

using skogfond::OQSkogfondStructs;

// A value pasted into the HTML, escaped as a template variable is.
std::string Html(std::string_view text) {
  // Double braces escape in mustache, so "a<b" comes out as "a&lt;b". A value that cannot be
  // rendered becomes empty text and is not pasted in raw.
  return mustache::Render("{{v}}", Value(ValueMap{{"v", Value(std::string(text))}})).value_or("");
}

// A format string for Sprintf, filled in previewEmailBody in this order: user name, owner, the
// three parts of the property number, the joined lines, and the total as a number. A new
// placeholder needs its argument at the same place, and a literal percent sign, for instance in a
// CSS width, has to be doubled.
constexpr char kPreviewTemplate[] = R"(<html>
<head>
<style>
body { font-family: Arial, sans-serif; margin: 20px; }
.header { background-color: #2d5a3d; color: white; padding: 15px; border-radius: 5px; }
.content { padding: 20px 0; }
.summary-box { background-color: #f5f5f5; padding: 15px; border-radius: 5px; margin: 10px 0; }
.line-item { margin: 5px 0; }
.total { font-weight: bold; font-size: 1.1em; border-top: 2px solid #2d5a3d; padding-top: 10px; margin-top: 15px; }
.footer { color: #666; font-size: 0.9em; margin-top: 20px; }
.preview-notice { background-color: #fff3cd; border: 1px solid #ffeaa7; padding: 10px; border-radius: 5px; margin: 15px 0; color: #856404; }
</style>
</head>
<body>
<div class="header">
<h2>Skogfond Sammendrag - Forhåndsvisning</h2>
</div>
<div class="content">
<p>Hei %s,</p>
<div class="preview-notice">
<strong>📋 Dette er en forhåndsvisning</strong><br>
Dette er et sammendrag av det som er klart for å sendes til Skogfond. 
Meldingen er ikke sendt ennå - bruk knappene over for å sende inn til Skogfond.
</div>
<div class="summary-box">
<h3>Skogeier: %s</h3>
<p><strong>Eiendom:</strong> %s-%s/%s</p>
</div>
<div class="summary-box">
<h3>Tiltak som er klare for innsending:</h3>
            %s
<div class="total">
<p>Total kostnad: %.2f kr</p>
</div>
</div>
<p>For å sende inn til Skogfond, bruk knappene i ZedaVudav-grensesnittet.</p>
</div>
<div class="footer">
<p>Dette er en automatisk generert forhåndsvisning fra OvraGIS.</p>
<p>Ved spørsmål, ta kontakt med support.</p>
</div>
</body>
</html>
)";

// No organisation gives an empty string and not an error; both e-mails test for it and stop with a
// message of their own.
Result<std::string> CurrentOrgNum(const appstate::Snapshot& app) {
  ASSIGN_OR_RETURN(const std::optional<std::string> org, adminorg::getCurrentZedaVudavOrgNum(app));
  return org.value_or("");
}

// The mailer has to be set in the services before either e-mail is sent; there is no default to
// fall back on as there is for the PDF-to-text client.
oqemail::Mailer& MailerOf(const FundEnv& env) { return *env.services.mailer; }

}  // namespace

// Makes one line for each record of the application, grouped by kind of measure, and adds up their
// costs on the way. The count and the total are handed back through the pointers, either of which
// may be null.
std::string previewEmailBody(const std::string& user_name, const OQSkogfondStructs& form,
                             size_t* items, double* total) {
  std::vector<std::string> lines;
  double sum = 0;
  const auto add = [&](const char* label, const auto& records) {
    for (const auto& record : records) {
      const std::string& description = record.Head.BESKRIVELSE.empty()
                                           ? std::string("Ingen beskrivelse")
                                           : record.Head.BESKRIVELSE;
      // The running sum goes in so that a cost that is not finite, or would make the sum overflow,
      // counts as 0. Costs of 1200, NaN and 300.5 give lines of 1200.00, 0.00 and 300.50 kr and a
      // total of 1500.50.
      const double cost = CountedCost(sum, record.KOSTNAD);
      // The description comes from the data and is escaped here, piece by piece. Escaping the
      // joined lines later would also turn the <br> between them into visible text.
      lines.push_back(Sprintf("• %s: %s (%.2f kr)", label, Html(description), cost));
      sum += cost;
    }
  };
  add("Såing", form.Saaing);
  add("Nyplanting", form.Nyplanting);
  add("Suppleringsplanting", form.Suppleringsplanting);
  add("Markberedning", form.Markberedning);
  add("Ungskogpleie", form.Ungskogpleie);
  add("Grøfterensk", form.GrofteBekkerensk);
  add("Forhåndsrydding", form.ForhandsryddTynning);
  add("Skogskade", form.Skogskade);
  // Keeps the box from being blank when none of the lists has a record.
  if (lines.empty()) lines.push_back("• Ingen tiltak funnet i skogfond-strukturen");
  if (items != nullptr) *items = lines.size();
  if (total != nullptr) *total = sum;
  const skogfond::OQSkogfond& invoice = form.Invoice;
  return Sprintf(kPreviewTemplate, Html(user_name), Html(invoice.SKOGEIERNAVN), Html(invoice.KOMNR),
                 std::to_string(invoice.GARDSNR), std::to_string(invoice.BRUKSNR),
                 text::Join(lines, "<br>\n            "), sum);
}

// Sends the stored invoice as an attachment. The mail starts from general defaults, is then
// adapted to the user's organisation and last to a test build; each step builds on the one before,
// so their order matters. Without an invoice, or with an empty one, nothing is sent.
Status sendSkogFondEmail(const FundEnv& env, const OQSkogfondStructs& form, bool to_forest_owner) {
  ASSIGN_OR_RETURN(const std::optional<InvoiceFile> invoice, getForestOwnerInvoice(env));
  if (!invoice || invoice->data.empty()) return Errorf("no invoice file to send");
  oqemail::Mail mail;
  mail.attachments.push_back({.Content = text::Base64Encode(invoice->data),
                              .Type = "application/pdf",
                              .Name = invoice->filename,
                              .Filename = invoice->filename,
                              .Disposition = "attachment",
                              .ContentID = invoice->filename});
  const skogfond::OQSkogfond& record = form.Invoice;
  // With the forest owner as receiver the copy address is optional and goes in cc. Without the
  // owner it is the main receiver, so a missing one is an error.
  if (to_forest_owner) {
    mail.to.push_back({.Email = record.FORESTOWNEREMAIL});
    if (!record.COPYEMAIL.empty()) mail.cc.push_back({.Email = record.COPYEMAIL});
  } else {
    if (record.COPYEMAIL.empty()) return Errorf("no email address to send invoice to");
    mail.to.push_back({.Email = record.COPYEMAIL});
  }
  mail.subject = "Faktura";
  mail.html_body = "Vedlagt faktura. Logg inn på Skogfond.";
  mail.sender_org_num = GetSettings().Mail.DefaultSenderOrgNum.value();
  ASSIGN_OR_RETURN(const std::string org, CurrentOrgNum(env.app()));
  if (org.empty()) return Errorf("unable to get orgNum");
  // An organisation with an entry of its own replaces the sender, subject, body and bcc, while its
  // to and cc addresses are added to those chosen above. Without an entry the defaults stand.
  if (const auto entry = env.page.config.SkogFondEmail.find(org);
      entry != env.page.config.SkogFondEmail.end()) {
    mail.sender_org_num = org;
    mail.subject = entry->second.Subject;
    mail.html_body = entry->second.Template;
    mail.to.insert(mail.to.end(), entry->second.To.begin(), entry->second.To.end());
    mail.cc.insert(mail.cc.end(), entry->second.CC.begin(), entry->second.CC.end());
    mail.bcc = entry->second.BCC;
  }
  // Comes after the organisation's entry, so that the prefix lands on the final subject and the
  // entry's cc addresses are cleared along with the copy address.
  if (env.app().env().isTestBuild) {
    const Result<pb::PBUser> me = auth::PBGetMe(env.app().auth());
    if (!me || me->email().empty()) {
      // The error is read only when the lookup failed; a user found without an address gets a text
      // made here.
      return Errorf("unable to get me: %v", me ? Error("no e-mail") : me.error());
    }
    mail.bcc.push_back({.Email = me->email()});
    mail.bcc.push_back({.Email = GetSettings().Mail.TestReceiverEmail.value()});
    mail.subject = "TEST: " + mail.subject;
    mail.cc.clear();
  }
  return reports::SendMailWithFailedReport(env.app(), MailerOf(env), std::move(mail));
}

// Sends the summary to the user who is logged in, not to the forest owner, and attaches no
// invoice.
Status sendSkogfondPreviewEmail(const FundEnv& env, const OQSkogfondStructs& form) {
  ASSIGN_OR_RETURN(const pb::PBUser me, auth::PBGetMe(env.app().auth()),
                   "unable to get current user");
  // Success without a mail: a caller that wants to say whether the preview went has to look at the
  // user's address itself, as handleButtonSendSummaryToUserPressed does.
  if (me.email().empty()) {
    log::Warnf("Current user has no email address, skipping preview email");
    return {};
  }
  const std::string name = me.firstname() + " " + me.lastname();
  size_t items = 0;
  double total = 0;
  oqemail::Mail mail;
  mail.html_body = previewEmailBody(name, form, &items, &total);
  ASSIGN_OR_RETURN(const std::string org, CurrentOrgNum(env.app()),
                   "unable to get current org number");
  if (org.empty()) return Errorf("unable to determine sender organization");
  // The organisation is the sender only if it has an entry in the configuration; otherwise the
  // default sender is used. The entry's subject, body and receivers play no part in the preview.
  mail.sender_org_num = env.page.config.SkogFondEmail.contains(org)
                            ? org
                            : GetSettings().Mail.DefaultSenderOrgNum.value();
  mail.to.push_back({.Name = name, .Email = me.email()});
  mail.subject = "Skogfond Forhåndsvisning - Sammendrag";
  // The test receiver is added next to the user, who still gets the preview.
  if (env.app().env().isTestBuild) {
    mail.subject = "TEST: " + mail.subject;
    mail.to.push_back({.Name = GetSettings().Mail.TestReceiverName.value(),
                       .Email = GetSettings().Mail.TestReceiverEmail.value()});
  }
  // The address is the user's own: the log gets the counts.
  log::Infof("Sending skogfond preview email to user: %s with %d items totaling %.2f kr", "", items,
             total);
  return reports::SendMailWithFailedReport(env.app(), MailerOf(env), std::move(mail));
}

}  // namespace ovra::forestfund

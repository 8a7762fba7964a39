/*
 * Reads the records that were synced for a job and turns them into table, fields and image
 * sections on the caller's report builder. The control and done-work methods make their collection
 * names from the company prefix and fixed words, some with the job type between, and find the
 * records by the job's global id. Sections stand in the order of the calls, and those added before
 * an error stay in the builder. ForLog works on the filled builder and knows the titles to shorten
 * by the same prefixes that the methods put before the typed text.
 */
#include "zedavudav/reports/end_sections.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "base/format/format.h"
#include "base/log/log.h"
#include "base/text/encoding.h"
#include "base/text/oqstring.h"
#include "devadav/jobs/attributes.h"
#include "documents/fieldcontrol/fieldcontrol.h"
#include "model/collection/read_values.h"
#include "sync/attachments/local.h"
#include "sync/attachments/synced.h"
#include "sync/features/by_global_id.h"
#include "sync/features/indexed.h"
#include "zedavudav/jobimages/jobimages.h"
#include "zedavudav/reports/job_report.h"

namespace ovra::reports {
namespace {

constexpr char kParent[] = "_parentGlobalId";
constexpr char kModifiedDate[] = "_modified_Date";
// The titles that end in what was typed in the field: a stand's name, a done-work record's title.
constexpr std::string_view kStandCountsTitle = "Telling Bestand ";
constexpr std::string_view kDoneWorkTitle = "Utført arbeid ";

// The title with the typed text after `start` shown by its length.
std::string TitleForLog(const std::string& title) {
  for (const std::string_view start : {kStandCountsTitle, kDoneWorkTitle}) {
    // A title that is nothing but the prefix is returned whole, since no typed text follows it. Of
    // Telling Bestand B2, just the B2 is replaced.
    if (title.starts_with(start) && title.size() > start.size()) {
      return std::string(start) +
             text::TextSizeForLog(std::string_view(title).substr(start.size()));
    }
  }
  return title;
}

struct Column {
  const char* field;
  const char* title;  // Null: the field's own alias.
};

// A table of the features with these columns, each titled as given.
ReportTableSectionBuilder AddTable(ReportBuilder& builder, std::string_view title,
                                   const std::vector<Column>& columns,
                                   const pb::PBFeatures& features, bool flexible) {
  Names fields;
  for (const Column& column : columns) fields.emplace_back(column.field);
  ReportTableSectionBuilder table =
      builder.WithTableSectionFromPBFeatures(title, fields, features, flexible);
  for (const Column& column : columns) {
    if (column.title != nullptr) table.WithReplacedAliasForFieldName(column.field, column.title);
  }
  return table;
}

// Copies the chosen features, in the order of the pointers, with the field and section definitions
// of the whole set. The table is built from the subset alone, so without the definitions it would
// have values and nothing that describes them. The pointers must not be null.
pb::PBFeatures Subset(const pb::PBFeatures& all, const std::vector<const pb::PBSlimFeature*>& of) {
  pb::PBFeatures subset;
  *subset.mutable_fields() = all.fields();
  *subset.mutable_sections() = all.sections();
  for (const pb::PBSlimFeature* feature : of) *subset.add_features() = *feature;
  return subset;
}

bool HasField(const pb::PBFields& fields, std::string_view name) {
  return std::ranges::any_of(fields.fields(),
                             [&](const pb::PBField& field) { return field.name() == name; });
}

// The sum row in addControlCounts names count, natural, num_planted_g and num_planted_f again, so
// a field renamed here has to be renamed there too.
const std::vector<Column> kPlantingCountColumns = {
    {"_created_Date", "Registrert"},  {"bestand_str", "Bestand"},
    {"count", "Antall plantede"},     {"natural", "Antall naturlige"},
    {"num_planted_g", "Antall gran"}, {"num_planted_f", "Antall furu"},
    {"countType", "Målemetode"},      {"user_initials", "Initialer"},
};
const std::vector<Column> kYoungStandCountColumns = {
    {"_created_Date", "Registrert"}, {"bestand_str", "Bestand"},     {"tellingPhase", "Fase"},
    {"countType", "Målemetode"},     {"count_before", "Antall før"}, {"count_g", "Antall gran"},
    {"count_f", "Antall furu"},      {"count_l", "Antall lauv"},     {"user_initials", "Initialer"},
};

// Whether the organisation has the collection: its sync configuration names it, or it is open.
// A database that cannot be looked up is left for the read to report.
bool HasCollection(const appstate::Snapshot& app, const syncdbs::SyncDbs& dbs,
                   std::string_view collection) {
  for (const pb::ConfigSyncCollection& config : app.login().SyncConfig) {
    if (config.name() == collection) return true;
  }
  // Three outcomes: an error counts as having the collection, so that the caller's read runs and
  // returns the failure instead of the section vanishing silently; a null database means there is
  // none; any other means it is open.
  const Result<syncdbs::SyncClientDatabasePtr> db = dbs.GetSyncDbMaybe(collection);
  return !db || *db != nullptr;
}

}  // namespace

// The collection name holds the word Planting whatever jobType is: with prefix UM it is
// UMPlantingMottakskontroll for an Ungskogpleie job too. A failed read is returned to the caller.
Status EndReportSections::addReceivingControls(ReportBuilder& builder) const {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(const syncfeatures::CollectionResult read,
                   syncfeatures::PBFeaturesForIndexedStringAttributeValue(
                       *dbs, kParent, jobId.GlobalID, prefix + "PlantingMottakskontroll"));
  if (read.Features.features().empty()) return {};
  AddTable(builder, "Mottakskontroll",
           {{"_created_Date", "Registrert"},
            {"refNr", "Refnr"},
            {"green_Boolean", "Grønne"},
            {"moist_Boolean", "Fuktige"},
            {"notdamaged_Boolean", "Hele"},
            {"comment", nullptr}},
           read.Features, false);
  return {};
}

// The job type picks both the collection and the layout: Planting gets one table per stand,
// Ungskogpleie one table for all, Markberedning a fields section and photos per plot, other types
// nothing. With prefix UM and type Planting the collection is UMPlantingTelling. An error from
// RequireSyncDbs is returned, a failed read of the counts is not.
Status EndReportSections::addControlCounts(ReportBuilder& builder) const {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  const std::string collection = prefix + jobType + "Telling";
  const Result<syncfeatures::CollectionResult> read =
      syncfeatures::PBFeaturesForIndexedStringAttributeValue(*dbs, kParent, jobId.GlobalID,
                                                             collection);
  if (!read) {
    log::Warnf("Err tellinger %v", read.error());
    return {};
  }
  // This refers into read, and the groups below point at features inside it, so read has to live
  // unchanged until the tables are built.
  const pb::PBFeatures& counts = read->Features;
  if (counts.features().empty()) {
    log::Warnf("No tellinger %v", collection);
    return {};
  }
  log::Debugf("Got %v tellinger %v", counts.features().size(), collection);
  // Chosen once from the field definitions, for all records. Where bestand_str is defined, a
  // planting count that fills in just bestand gets an empty key below and is in no table.
  const bool has_stand_text = HasField(counts.fields(), "bestand_str");
  const std::string stand_field = has_stand_text ? "bestand_str" : "bestand";

  if (jobType == "Planting") {
    std::vector<std::pair<std::string, std::vector<const pb::PBSlimFeature*>>> groups;
    if (!has_stand_text && !HasField(counts.fields(), "bestand")) {
      auto& all = groups.emplace_back();
      for (const pb::PBSlimFeature& count : counts.features()) all.second.push_back(&count);
    } else {
      // One pass: a job may have many counts, each of its own stand.
      std::map<std::string, std::vector<const pb::PBSlimFeature*>> by_stand;
      for (const pb::PBSlimFeature& count : counts.features()) {
        std::string key =
            model::StringValueForAttrNameNoErr(*read->Coll, count.values(), stand_field);
        // Counts without a stand are dropped here, which also keeps the empty key free for the
        // ungrouped case above.
        if (!key.empty()) by_stand[std::move(key)].push_back(&count);
      }
      // The map yields the stands in text order, so A1 comes before B2, and 10 before 2.
      groups.assign(std::make_move_iterator(by_stand.begin()),
                    std::make_move_iterator(by_stand.end()));
    }
    for (const auto& [key, members] : groups) {
      const std::string title = key.empty() ? "Telling" : std::string(kStandCountsTitle) + key;
      AddTable(builder, title, kPlantingCountColumns, Subset(counts, members), true)
          .WithSortByColumns("bestand_str", "_created_Date")
          .WithSumRow({"count", "num_planted_g", "num_planted_f", "natural"}, true);
    }
    return {};
  }
  if (jobType == "Ungskogpleie") {
    AddTable(builder, "Telling", kYoungStandCountColumns, counts, true)
        .WithSortByColumns("bestand_str", "_created_Date")
        .WithSumRow({"count_before", "count_g", "count_f", "count_l"}, true);
    return {};
  }
  if (jobType != "Markberedning") return {};

  const model::Collection& col = *read->Coll;
  pb::PBFields fields = counts.fields();
  for (const pb::PBSlimFeature& plot : counts.features()) {
    // The fields come first and do not depend on what follows: a plot that fails one of the checks
    // below keeps this section and goes without photos.
    builder.WithFieldsSectionFromFeaturePBValuesAndPBFields("Kontrollflate markberedning", fields,
                                                            col, plot.values(), true,
                                                            {"_modifiedBy", kModifiedDate}, {});
    if (col.GlobalIdField.empty() || col.FieldForName(col.GlobalIdField) == nullptr) {
      log::Warnf("Unable to get globalIdField from %v", col.Name);
      continue;
    }
    const Result<const pb::PBValue*> id_value =
        model::valueForAttrName(col, plot.values(), col.GlobalIdField);
    if (!id_value || !model::HoldsValue(*id_value)) {
      log::Warnf("Unable to get globalId from %v",
                 model::GlobalIdFromValuesNoErr(col, plot.values()));
      continue;
    }
    const std::string global_id =
        model::StringValueForAttrNameNoErr(col, plot.values(), col.GlobalIdField);
    if (const auto synced =
            syncattachments::SyncAttachments(*dbs, app.login().SyncConfig, col.Name, global_id);
        !synced) {
      log::Warnf("Unable to sync attachments for %v: %v", col.Name, synced.error());
      continue;
    }
    // The photos are asked for by the measure's SubCollection as tag. Unlike the failures above,
    // one here ends the method with the error, and the later plots are not added.
    RETURN_IF_ERROR(AddPhotoSections(app, builder, col.Name, jobId.SubCollection, global_id));
  }
  return {};
}

// The record is looked up by its own global id, which equals the job's, so this is one record and
// not a list. For prefix UM and type Planting the collection is UMSluttrapportPlanting.
Status EndReportSections::addOwnControl(ReportBuilder& builder) const {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  const std::string collection = prefix + "Sluttrapport" + jobType;
  // Some measure types have no end-report records (forest damage, say): none to show.
  if (!HasCollection(app, *dbs, collection)) {
    log::Infof("No end-report records of %v", collection);
    return {};
  }
  ASSIGN_OR_RETURN(syncfeatures::FoundFeature found,
                   syncfeatures::PBFeatureForGlobalIDParams(*dbs, jobId.GlobalID, collection));
  if (!found.Feature) return {};
  builder
      .WithFieldsSectionFromFeaturePBValuesAndPBFields(
          "Egenkontroll", *found.Feature->mutable_fields(), *found.Coll, found.Feature->values(),
          false, {kModifiedDate}, {})
      .WithReplacedAliasForFieldName(kModifiedDate, "Dato");
  return {};
}

Status EndReportSections::addDoneWork(ReportBuilder& builder) const {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(syncfeatures::CollectionResult read,
                   syncfeatures::PBFeaturesForIndexedStringAttributeValue(
                       *dbs, kParent, jobId.GlobalID, prefix + "DoneWork"));
  if (read.Coll == nullptr) return {};
  pb::PBFields fields = read.Features.fields();
  for (const pb::PBSlimFeature& done : read.Features.features()) {
    // The order's measures keep their done work in one collection, each record naming its own.
    const std::string measure =
        model::StringValueForAttrNameNoErr(*read.Coll, done.values(), jobs::kSubCollection);
    // A record that names no measure is kept, so it passes for each measure of the order. One that
    // names another, say UMPMarkberedningGeom when this measure is not that, is passed over.
    if (!measure.empty() && measure != jobId.SubCollection) continue;
    const Result<std::optional<std::string>> title =
        model::StringValueForAttrName(*read.Coll, done.values(), "_title");
    if (!title) log::Debugf("could not get title for feature: %v", title.error());
    const std::string text = title && *title ? **title : "";
    ReportFieldsSectionBuilder section = builder.WithFieldsSectionFromFeaturePBValuesAndPBFields(
        std::string(kDoneWorkTitle) + text, fields, *read.Coll, done.values(), true,
        {"_modifiedBy", kModifiedDate}, {});
    std::vector<ReportTitleValueRow>& rows = section.Section().Rows;
    for (int slot = 1; slot <= 4; ++slot) {
      const std::string field = slot == 1 ? "tree_kind" : Sprintf("tree_kind_%d", slot);
      // The search starts over for each slot because an insert into the vector invalidates earlier
      // iterators. Header rows are skipped, so the headings already put in are not matched.
      const auto row = std::ranges::find_if(
          rows, [&](const ReportTitleValueRow& r) { return !r.Header && r.FieldName == field; });
      // The heading is numbered by slot and not by place: with rows for slots 1, 2 and 4, the
      // headings are Plantetype 1, 2 and 4.
      if (row == rows.end()) continue;
      rows.insert(row, ReportTitleValueRow{.Header = Sprintf("Plantetype %d", slot)});
    }
  }
  return {};
}

void EndReportSections::addFieldControls(ReportBuilder& builder) const {
  const Result<syncdbs::SyncDbsPtr> dbs = app.RequireSyncDbs();
  if (!dbs) {
    log::Warnf("Err for ovrakontroll %v", dbs.error());
    return;
  }
  for (const auto& [ongoing, title] :
       {std::pair{true, "Ovrakontroll Pågående"}, std::pair{false, "Ovrakontroll Avsluttet"}}) {
    // The setup gives the collection and global id of the control's record. It is asked for by the
    // geometry collection, UMPPlantingGeom for prefix UM and type Planting; without a setup the
    // control is skipped and nothing is logged.
    const std::optional<fieldcontrol::Setup> setup = fieldcontrol::SetupForSkogkulturGeom(
        jobId.GlobalID, prefix + "P" + jobType + "Geom", ongoing);
    if (!setup) continue;
    Result<syncfeatures::FoundFeature> found = syncfeatures::PBFeatureForGlobalIDParams(
        **dbs, setup->ReportGlobalID, setup->ReportCollection);
    if (!found) {
      log::Warnf("Err for ovrakontroll %v", found.error());
      continue;
    }
    if (!found->Feature) {
      log::Warnf("No ovrakontroll %v", setup->ReportCollection);
      continue;
    }
    log::Warnf("Got ovrakontroll %v", setup->ReportCollection);
    pb::PBFeature& record = *found->Feature;
    builder
        .WithFieldsSectionFromFeaturePBValuesAndPBFields(title, *record.mutable_fields(),
                                                         *found->Coll, record.values(), false,
                                                         {kModifiedDate}, {})
        .WithReplacedAliasForFieldName(kModifiedDate, "Dato");

    // The counts lie in a collection named after the report's own, such as
    // UMSluttrapportPlantingTelling for UMSluttrapportPlanting, and point to the report record
    // rather than to the job.
    const std::string counts_collection = setup->ReportCollection + "Telling";
    const Result<syncfeatures::CollectionResult> counts =
        syncfeatures::PBFeaturesForIndexedStringAttributeValue(
            **dbs, "_ovrakontrollGlobalId", setup->ReportGlobalID, counts_collection);
    // None of these branches leaves the loop: the photos below are tried whether or not there are
    // counts.
    if (!counts) {
      log::Warnf("Err ovrakontroll telling %v", counts.error());
    } else if (counts->Features.features().empty()) {
      log::Warnf("No ovrakontroll tellinger %v", counts_collection);
    } else {
      log::Warnf("Got %v ovrakontroll tellinger %v", counts->Features.features().size(),
                 counts_collection);
      AddTable(builder, "",
               {{"_created_Date", "Registrert"},
                {"count_g", "Antall gran"},
                {"count_f", "Antall furu"},
                {"count_l", "Antall lauv"}},
               counts->Features, false);
    }

    (void)syncattachments::SyncAttachments(**dbs, app.login().SyncConfig, setup->ReportCollection,
                                           setup->ReportGlobalID);
    // The listing runs whatever the sync above came to, so a failed sync alone does not drop the
    // photos.
    const Result<model::Attachments> attachments =
        syncattachments::ListAttachments(**dbs, setup->ReportCollection, setup->ReportGlobalID);
    if (!attachments) {
      log::Warnf("Failed to load attachments for %v/%v", setup->ReportCollection,
                 setup->ReportGlobalID);
      continue;
    }
    if (attachments->empty()) {
      log::Warnf("No attachments for %v/%v", setup->ReportCollection, setup->ReportGlobalID);
      continue;
    }
    log::Warnf("%v attachments for %v/%v", attachments->size(), setup->ReportCollection,
               setup->ReportGlobalID);
    for (const auto& attachment : *attachments) {
      builder.WithImageSection(
          text::Base64Encode(jobimages::resizeImage(attachment->GetData(), kPhotoWidth)), "jpg",
          std::nullopt);
    }
  }
}

// The owner id is the job's with a suffix, job-1-endreport for job-1, so photos held under the
// bare job id are not asked for.
Status EndReportSections::addEndReportPhotos(ReportBuilder& builder) const {
  return AddPhotoSections(app, builder, jobId.Collection, jobId.SubCollection,
                          jobId.GlobalID + "-endreport");
}

// The copied builder shares its section objects with the original. Changing a title in place would
// change the report to be rendered as well, so a section is cloned before its title is shortened,
// and the others stay shared.
ReportBuilder ForLog(const ReportBuilder& builder) {
  ReportBuilder logged = builder;
  for (std::shared_ptr<ReportSection>& section : logged.report().Sections) {
    if (section == nullptr) continue;
    if (section->Fields && TitleForLog(section->Fields->Title) != section->Fields->Title) {
      // Two levels are cloned, since the copied section still points at the same Fields object;
      // without the second clone the original would get the new title too.
      section = std::make_shared<ReportSection>(*section);
      section->Fields = std::make_shared<ReportFieldsSection>(*section->Fields);
      section->Fields->Title = TitleForLog(section->Fields->Title);
    } else if (section->Table && section->Table->Title &&
               TitleForLog(*section->Table->Title) != *section->Table->Title) {
      section = std::make_shared<ReportSection>(*section);
      section->Table = std::make_shared<ReportTableSection>(*section->Table);
      section->Table->Title = TitleForLog(*section->Table->Title);
    }
  }
  return logged;
}

}  // namespace ovra::reports

// Typed records of the forms that belong to a timber order.
#pragma once

#include <cstdint>
#include <string>

#include "base/value/record.h"
#include "model/records/model_with_geom.h"

namespace ovra::model {

// An order for a biologist's services.
struct BiologitjenesteCommon : ModelWithGeom {
  // The prefix P_ stands for the underscore that opens the JSON key, so this one is "_createdBy".
  // Members without the prefix have keys that start with a letter.
  std::string P_CREATEDBY;
  double P_CREATED_DATE = 0;
  // This key and those of the head, order and service order ids, the two teams, the modified date
  // and the order number are also used by OrderNumBundle. A key renamed in one place must be
  // renamed in the other.
  std::string P_FORWARDERORDERID;
  std::string P_GLOBALID;
  std::string P_HEADID;
  std::string P_MODIFIEDBY;
  double P_MODIFIED_DATE = 0;
  std::string P_ORDERID;
  // A date here, where SkogbrannCommon keeps a flag under a different key, "_pdfCreated_Boolean".
  // Code that handles both forms can't read them alike.
  double P_PDFCREATED_DATE = 0;
  std::string P_SERVICEORDERID;
  std::string P_TYPE;
  // As in OrderNumBundle, HOGST marks the team that harvests and LASS the one that forwards.
  std::string P_WORKTEAMORGNUMHOGST;
  std::string P_WORKTEAMORGNUMLASS;
  std::string ABOUT;
  // The key is "about_comment", with an underscore, unlike the joined words of "forestOwnerName".
  std::string ABOUT_COMMENT;
  std::string DESCRIPTION;
  std::string FORESTOWNERNAME;
  std::string FORESTOWNERPHONE;
  int64_t GRIDNUM = 0;
  int64_t HOLDINGNUM = 0;
  std::string LOCATION;
  std::string MUNINAME;
  // Held as a number, so a leading zero is lost: "0301" would become 301. Zero also stands for a
  // number that was not given.
  int64_t MUNINUM = 0;
  // Its key is "orderNum", one of the two under which OrderNumBundle::KeyValueMap() gives the
  // purchase order number. The other, "_orderNum", has no member here.
  std::string ORDERNUM;
  double ORDER_DATE = 0;
  std::string PLANNERCONTACTNAME;
  std::string PLANNERCONTACTPHONE;
  // A text beside the number in START_DATE. Nothing here derives one from the other, so both must
  // be set.
  std::string START;
  double START_DATE = 0;
};
// No field is marked kOmitEmpty, so a record with just its id set still writes all 29 keys, the
// rest as empty texts and zeros. The geometry is not listed and stays out of the attributes. A
// field added here changes the count that records_test.cc expects.
RECORD(BiologitjenesteCommon) = {
    FIELD(P_CREATEDBY, "_createdBy"),
    FIELD(P_CREATED_DATE, "_created_Date"),
    FIELD(P_FORWARDERORDERID, "_forwarderOrderId"),
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_HEADID, "_headId"),
    FIELD(P_MODIFIEDBY, "_modifiedBy"),
    FIELD(P_MODIFIED_DATE, "_modified_Date"),
    FIELD(P_ORDERID, "_orderId"),
    FIELD(P_PDFCREATED_DATE, "_pdfCreated_Date"),
    FIELD(P_SERVICEORDERID, "_serviceOrderId"),
    FIELD(P_TYPE, "_type"),
    FIELD(P_WORKTEAMORGNUMHOGST, "_workTeamOrgNumHOGST"),
    FIELD(P_WORKTEAMORGNUMLASS, "_workTeamOrgNumLASS"),
    FIELD(ABOUT, "about"),
    FIELD(ABOUT_COMMENT, "about_comment"),
    FIELD(DESCRIPTION, "description"),
    FIELD(FORESTOWNERNAME, "forestOwnerName"),
    FIELD(FORESTOWNERPHONE, "forestOwnerPhone"),
    FIELD(GRIDNUM, "gridNum"),
    FIELD(HOLDINGNUM, "holdingNum"),
    FIELD(LOCATION, "location"),
    FIELD(MUNINAME, "muniName"),
    FIELD(MUNINUM, "muniNum"),
    FIELD(ORDERNUM, "orderNum"),
    FIELD(ORDER_DATE, "order_Date"),
    FIELD(PLANNERCONTACTNAME, "plannerContactName"),
    FIELD(PLANNERCONTACTPHONE, "plannerContactPhone"),
    FIELD(START, "start"),
    FIELD(START_DATE, "start_Date"),
};

// The forest-fire preparedness form.
struct SkogbrannCommon : ModelWithGeom {
  std::string P_CREATEDBY;
  double P_CREATED_DATE = 0;
  // This and the next two keep one text for each party: harvesting, forwarding and planner. The
  // signatures further down are split the same way.
  std::string P_FIELDSEDITEDBYHOGST;
  std::string P_FIELDSEDITEDBYLASS;
  std::string P_FIELDSEDITEDBYPLANNER;
  std::string P_FORWARDERORDERID;
  std::string P_GLOBALID;
  std::string P_HEADID;
  std::string P_MODIFIEDBY;
  double P_MODIFIED_DATE = 0;
  std::string P_ORDERID;
  // Flags are whole numbers that start at 0, so an unanswered question looks the same as a no.
  int64_t P_PDFCREATED_BOOLEAN = 0;
  std::string P_SERVICEORDERID;
  std::string P_TYPE;
  std::string P_WORKTEAMORGNUMHOGST;
  std::string P_WORKTEAMORGNUMLASS;
  // From here on a topic has a text and a flag, as "changedRoadComments" and
  // "changedRoad_Boolean". Nothing ties the two together, so a text may be present while its flag
  // is 0.
  std::string CHANGEDROADCOMMENTS;
  int64_t CHANGEDROAD_BOOLEAN = 0;
  std::string EASYWATERACCESSCOMMENTS;
  int64_t EASYWATERACCESS_BOOLEAN = 0;
  std::string FIREDEPTCONTACTCOMMENTS;
  int64_t FIREDEPTCONTACT_BOOLEAN = 0;
  std::string FORESTOWNERNAME;
  std::string GOODCELLULARCOVERAGECOMMENTS;
  int64_t GOODCELLULARCOVERAGE_BOOLEAN = 0;
  std::string GREENBARTRANSPORTCOMMENTS;
  int64_t GREENBARTRANSPORT_BOOLEAN = 0;
  std::string GUARDINGCOMMENTS;
  int64_t GUARDING_BOOLEAN = 0;
  std::string MACHINEKITCOMMENTS;
  int64_t MACHINEKIT_BOOLEAN = 0;
  double NEXT_SESSION_DATE = 0;
  std::string NOCHAINSCOMMENTS;
  int64_t NOCHAINS_BOOLEAN = 0;
  std::string OPERATIONSTOPCOMMENTS;
  int64_t OPERATIONSTOP_BOOLEAN = 0;
  std::string ORDERNUM;
  std::string OTHERCOMMENTS;
  int64_t OTHER_BOOLEAN = 0;
  // The keys of the signatures are written "signatureHogst" and "signatureLass", so a search for
  // the capitals used in the team keys misses them.
  std::string SIGNATUREHOGST;
  std::string SIGNATURELASS;
  std::string SIGNATUREPLANNER;
  std::string TERRAINDISTANCECOMMENTS;
  int64_t TERRAINDISTANCE_BOOLEAN = 0;
  std::string TIMELIMITEDDRIVINGCOMMENTS;
  int64_t TIMELIMITEDDRIVING_BOOLEAN = 0;
  // The teams' names; their numbers are in P_WORKTEAMORGNUMHOGST and P_WORKTEAMORGNUMLASS.
  std::string WORKTEAMORGNAMEHOGST;
  std::string WORKTEAMORGNAMELASS;
  double WORK_START_DATE = 0;
};
// As above, empty members are written too, which makes 49 keys for any record. A member without a
// line here would not reach the JSON.
RECORD(SkogbrannCommon) = {
    FIELD(P_CREATEDBY, "_createdBy"),
    FIELD(P_CREATED_DATE, "_created_Date"),
    FIELD(P_FIELDSEDITEDBYHOGST, "_fieldsEditedByHOGST"),
    FIELD(P_FIELDSEDITEDBYLASS, "_fieldsEditedByLASS"),
    FIELD(P_FIELDSEDITEDBYPLANNER, "_fieldsEditedByPlanner"),
    FIELD(P_FORWARDERORDERID, "_forwarderOrderId"),
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_HEADID, "_headId"),
    FIELD(P_MODIFIEDBY, "_modifiedBy"),
    FIELD(P_MODIFIED_DATE, "_modified_Date"),
    FIELD(P_ORDERID, "_orderId"),
    FIELD(P_PDFCREATED_BOOLEAN, "_pdfCreated_Boolean"),
    FIELD(P_SERVICEORDERID, "_serviceOrderId"),
    FIELD(P_TYPE, "_type"),
    FIELD(P_WORKTEAMORGNUMHOGST, "_workTeamOrgNumHOGST"),
    FIELD(P_WORKTEAMORGNUMLASS, "_workTeamOrgNumLASS"),
    FIELD(CHANGEDROADCOMMENTS, "changedRoadComments"),
    FIELD(CHANGEDROAD_BOOLEAN, "changedRoad_Boolean"),
    FIELD(EASYWATERACCESSCOMMENTS, "easyWaterAccessComments"),
    FIELD(EASYWATERACCESS_BOOLEAN, "easyWaterAccess_Boolean"),
    FIELD(FIREDEPTCONTACTCOMMENTS, "fireDeptContactComments"),
    FIELD(FIREDEPTCONTACT_BOOLEAN, "fireDeptContact_Boolean"),
    FIELD(FORESTOWNERNAME, "forestOwnerName"),
    FIELD(GOODCELLULARCOVERAGECOMMENTS, "goodCellularCoverageComments"),
    FIELD(GOODCELLULARCOVERAGE_BOOLEAN, "goodCellularCoverage_Boolean"),
    FIELD(GREENBARTRANSPORTCOMMENTS, "greenBarTransportComments"),
    FIELD(GREENBARTRANSPORT_BOOLEAN, "greenBarTransport_Boolean"),
    FIELD(GUARDINGCOMMENTS, "guardingComments"),
    FIELD(GUARDING_BOOLEAN, "guarding_Boolean"),
    FIELD(MACHINEKITCOMMENTS, "machineKitComments"),
    FIELD(MACHINEKIT_BOOLEAN, "machineKit_Boolean"),
    FIELD(NEXT_SESSION_DATE, "next_session_Date"),
    FIELD(NOCHAINSCOMMENTS, "noChainsComments"),
    FIELD(NOCHAINS_BOOLEAN, "noChains_Boolean"),
    FIELD(OPERATIONSTOPCOMMENTS, "operationStopComments"),
    FIELD(OPERATIONSTOP_BOOLEAN, "operationStop_Boolean"),
    FIELD(ORDERNUM, "orderNum"),
    FIELD(OTHERCOMMENTS, "otherComments"),
    FIELD(OTHER_BOOLEAN, "other_Boolean"),
    FIELD(SIGNATUREHOGST, "signatureHogst"),
    FIELD(SIGNATURELASS, "signatureLass"),
    FIELD(SIGNATUREPLANNER, "signaturePlanner"),
    FIELD(TERRAINDISTANCECOMMENTS, "terrainDistanceComments"),
    FIELD(TERRAINDISTANCE_BOOLEAN, "terrainDistance_Boolean"),
    FIELD(TIMELIMITEDDRIVINGCOMMENTS, "timeLimitedDrivingComments"),
    FIELD(TIMELIMITEDDRIVING_BOOLEAN, "timeLimitedDriving_Boolean"),
    FIELD(WORKTEAMORGNAMEHOGST, "workTeamOrgNameHOGST"),
    FIELD(WORKTEAMORGNAMELASS, "workTeamOrgNameLASS"),
    FIELD(WORK_START_DATE, "work_start_Date"),
};

}  // namespace ovra::model

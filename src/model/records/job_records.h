// Typed records of a silviculture job, its assignments and its invoice lines.
#pragma once

#include <cstdint>
#include <string>

#include "base/value/record.h"
#include "model/records/model_with_geom.h"

namespace ovra::model {

// A silviculture job. The two-letter endings name the measures that work teams are assigned to.
struct RAravadadedCommon : ModelWithGeom {
  // The type admits more than 0 and 1, so it does not enforce a flag; an unfilled record reads as
  // 0.
  int64_t P_COMPLETEDFORFORESTOWNER_BOOLEAN = 0;
  // Plain text, not a ConnectedFeatures, so whoever needs its content has to decode it.
  std::string P_CONNECTEDFEATURES;
  int64_t P_CONTRACTINCLUDEDINPURCHASEORDER_BOOLEAN = 0;
  std::string P_CREATEDBY;
  double P_CREATED_DATE = 0;
  std::string P_GLOBALID;
  std::string P_HEADID;
  // The job numbers in one text, in the form that GetJobNrFromStr() reads: from "1001 (Planting),
  // 1002 (Markberedning)" and the name "Markberedning" it gives "1002".
  std::string P_JOB_NRS;
  // The manual contract has a date both for sent and for signed. The verified one below has a date
  // for sent but only a flag for signed, so the two cannot be handled alike.
  double P_MANUALSENT_DATE = 0;
  double P_MANUALSIGNED_DATE = 0;
  std::string P_MODIFIEDBY;
  double P_MODIFIED_DATE = 0;
  std::string P_PLANTELAGERGLOBALID;
  int64_t P_READYFORFINALINVOICINGTOCONTRACTOR_BOOLEAN = 0;
  std::string P_TYPE;
  std::string P_VERIFIEDCONTRACTENVELOPEKEY;
  double P_VERIFIEDSENT_DATE = 0;
  int64_t P_VERIFIEDSIGNED_BOOLEAN = 0;
  // Thirteen ids, followed by thirteen organisation numbers with the same endings in the same
  // order. A new ending needs a member in both series and two lines in the table.
  std::string P_WORKTEAMIDFR;
  std::string P_WORKTEAMIDGA;
  std::string P_WORKTEAMIDGJ;
  std::string P_WORKTEAMIDGR;
  std::string P_WORKTEAMIDIS;
  std::string P_WORKTEAMIDMB;
  std::string P_WORKTEAMIDPL;
  std::string P_WORKTEAMIDSA;
  std::string P_WORKTEAMIDSK;
  std::string P_WORKTEAMIDSP;
  std::string P_WORKTEAMIDSR;
  std::string P_WORKTEAMIDSS;
  std::string P_WORKTEAMIDUP;
  // Pairs with the id of the same ending: P_WORKTEAMORGNUMFR with P_WORKTEAMIDFR. The type does
  // not keep a pair in step, so code that changes one has to see to the other.
  std::string P_WORKTEAMORGNUMFR;
  std::string P_WORKTEAMORGNUMGA;
  std::string P_WORKTEAMORGNUMGJ;
  std::string P_WORKTEAMORGNUMGR;
  std::string P_WORKTEAMORGNUMIS;
  std::string P_WORKTEAMORGNUMMB;
  std::string P_WORKTEAMORGNUMPL;
  std::string P_WORKTEAMORGNUMSA;
  std::string P_WORKTEAMORGNUMSK;
  std::string P_WORKTEAMORGNUMSP;
  std::string P_WORKTEAMORGNUMSR;
  std::string P_WORKTEAMORGNUMSS;
  std::string P_WORKTEAMORGNUMUP;
  std::string COMMENT;
  // The owner's details start here. The warnings of GetJobNr() name a job by collection and id to
  // keep such attributes out of the log; logging a whole record would undo that.
  std::string FORESTOWNERADDRESS;
  std::string FORESTOWNERADDRESS2;
  std::string FORESTOWNERCITY;
  std::string FORESTOWNEREMAIL;
  std::string FORESTOWNERNAME;
  std::string FORESTOWNERORGNUM;
  std::string FORESTOWNERPHONE;
  // Text keeps a leading zero: "0150" as an integer would be 150.
  std::string FORESTOWNERZIPCODE;
  int64_t GRIDNUM = 0;
  int64_t HOLDINGNUM = 0;
  std::string MUNINAME;
  // An integer drops a leading zero, so 0301 is held as 301, whereas GBNR::Knr is text. Pad to
  // four digits before comparing the two.
  int64_t MUNINUM = 0;
  std::string NICKNAME;
  std::string PLANNERCONTACTNAME;
  std::string PLANNERCONTACTPHONE;
  std::string PLANNEREMAIL;
  std::string PLANNERORGNAME;
  std::string PLANNERORGNUM;
};
// The compiler cannot tell a misspelled key from a right one, so compare a new line with the
// attribute's name letter by letter, capitals included.
RECORD(RAravadadedCommon) = {
    FIELD(P_COMPLETEDFORFORESTOWNER_BOOLEAN, "_completedForForestOwner_Boolean"),
    FIELD(P_CONNECTEDFEATURES, "_connectedFeatures"),
    FIELD(P_CONTRACTINCLUDEDINPURCHASEORDER_BOOLEAN, "_contractIncludedInPurchaseOrder_Boolean"),
    FIELD(P_CREATEDBY, "_createdBy"),
    FIELD(P_CREATED_DATE, "_created_Date"),
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_HEADID, "_headId"),
    FIELD(P_JOB_NRS, "_job_nrs"),
    FIELD(P_MANUALSENT_DATE, "_manualSent_Date"),
    FIELD(P_MANUALSIGNED_DATE, "_manualSigned_Date"),
    FIELD(P_MODIFIEDBY, "_modifiedBy"),
    FIELD(P_MODIFIED_DATE, "_modified_Date"),
    FIELD(P_PLANTELAGERGLOBALID, "_plantelagerGlobalId"),
    FIELD(P_READYFORFINALINVOICINGTOCONTRACTOR_BOOLEAN,
          "_readyForFinalInvoicingToContractor_Boolean"),
    FIELD(P_TYPE, "_type"),
    FIELD(P_VERIFIEDCONTRACTENVELOPEKEY, "_verifiedContractEnvelopeKey"),
    FIELD(P_VERIFIEDSENT_DATE, "_verifiedSent_Date"),
    FIELD(P_VERIFIEDSIGNED_BOOLEAN, "_verifiedSigned_Boolean"),
    FIELD(P_WORKTEAMIDFR, "_workTeamIdFR"),
    FIELD(P_WORKTEAMIDGA, "_workTeamIdGA"),
    FIELD(P_WORKTEAMIDGJ, "_workTeamIdGJ"),
    FIELD(P_WORKTEAMIDGR, "_workTeamIdGR"),
    FIELD(P_WORKTEAMIDIS, "_workTeamIdIS"),
    FIELD(P_WORKTEAMIDMB, "_workTeamIdMB"),
    FIELD(P_WORKTEAMIDPL, "_workTeamIdPL"),
    FIELD(P_WORKTEAMIDSA, "_workTeamIdSA"),
    FIELD(P_WORKTEAMIDSK, "_workTeamIdSK"),
    FIELD(P_WORKTEAMIDSP, "_workTeamIdSP"),
    FIELD(P_WORKTEAMIDSR, "_workTeamIdSR"),
    FIELD(P_WORKTEAMIDSS, "_workTeamIdSS"),
    FIELD(P_WORKTEAMIDUP, "_workTeamIdUP"),
    FIELD(P_WORKTEAMORGNUMFR, "_workTeamOrgNumFR"),
    FIELD(P_WORKTEAMORGNUMGA, "_workTeamOrgNumGA"),
    FIELD(P_WORKTEAMORGNUMGJ, "_workTeamOrgNumGJ"),
    FIELD(P_WORKTEAMORGNUMGR, "_workTeamOrgNumGR"),
    FIELD(P_WORKTEAMORGNUMIS, "_workTeamOrgNumIS"),
    FIELD(P_WORKTEAMORGNUMMB, "_workTeamOrgNumMB"),
    FIELD(P_WORKTEAMORGNUMPL, "_workTeamOrgNumPL"),
    FIELD(P_WORKTEAMORGNUMSA, "_workTeamOrgNumSA"),
    FIELD(P_WORKTEAMORGNUMSK, "_workTeamOrgNumSK"),
    FIELD(P_WORKTEAMORGNUMSP, "_workTeamOrgNumSP"),
    FIELD(P_WORKTEAMORGNUMSR, "_workTeamOrgNumSR"),
    FIELD(P_WORKTEAMORGNUMSS, "_workTeamOrgNumSS"),
    FIELD(P_WORKTEAMORGNUMUP, "_workTeamOrgNumUP"),
    FIELD(COMMENT, "comment"),
    FIELD(FORESTOWNERADDRESS, "forestOwnerAddress"),
    FIELD(FORESTOWNERADDRESS2, "forestOwnerAddress2"),
    FIELD(FORESTOWNERCITY, "forestOwnerCity"),
    FIELD(FORESTOWNEREMAIL, "forestOwnerEmail"),
    FIELD(FORESTOWNERNAME, "forestOwnerName"),
    FIELD(FORESTOWNERORGNUM, "forestOwnerOrgNum"),
    FIELD(FORESTOWNERPHONE, "forestOwnerPhone"),
    FIELD(FORESTOWNERZIPCODE, "forestOwnerZipCode"),
    FIELD(GRIDNUM, "gridNum"),
    FIELD(HOLDINGNUM, "holdingNum"),
    FIELD(MUNINAME, "muniName"),
    FIELD(MUNINUM, "muniNum"),
    FIELD(NICKNAME, "nickName"),
    FIELD(PLANNERCONTACTNAME, "plannerContactName"),
    FIELD(PLANNERCONTACTPHONE, "plannerContactPhone"),
    FIELD(PLANNEREMAIL, "plannerEmail"),
    FIELD(PLANNERORGNAME, "plannerOrgName"),
    FIELD(PLANNERORGNUM, "plannerOrgNum"),
};

// The assignment of a job to a work team.
struct OQPJobAssignment : ModelWithGeom {
  // The members come in another order than in RAravadadedCommon. Both types are aggregates, so a
  // positional initialiser written for one would fill the wrong members of the other.
  double P_CREATED_DATE = 0;
  std::string P_CREATEDBY;
  double P_MODIFIED_DATE = 0;
  std::string P_MODIFIEDBY;
  // The assignment's own id. P_PARENTGLOBALID has the same type, so a mix-up of the two compiles.
  std::string P_GLOBALID;
  std::string P_PARENTFIELDNAME;
  std::string P_PARENTCOLLECTION;
  std::string P_SUBCOLLECTION;
  std::string P_PARENTGLOBALID;
  std::string P_REFERENCEFIELDNAME;
  std::string P_SERVICEORDERID;
  std::string P_HEADID;
  std::string P_ORDERID;
  // One team for each assignment, so there is no ending here, unlike the thirteen members of the
  // job.
  std::string P_WORKTEAMORGNUM;
  std::string WORKTEAMORGNAME;
  std::string TEAMNAME;
  std::string P_WORKTEAMORGTEAMS;
  std::string P_WORKTEAMORGWORKERS;
  // A number here, but text in PARENTJOBNUMBER and in the result of GetJobNr(), so comparing them
  // needs a conversion. An unfilled record has 0.
  int64_t JOBNUMBER = 0;
  std::string JOBNAME;
  // Any text fits, including names that JobTypeFromString() does not know and answers with an
  // empty code.
  std::string JOBTYPE;
  std::string OWNERSHIPMARK;
  std::string PARENTJOBNUMBER;
  // Held apart from the job's own PLANNERORGNUM, though under the same key: a change to one record
  // does not reach the other.
  std::string PLANNERORGNUM;
  std::string PLANNERORGNAME;
};
RECORD(OQPJobAssignment) = {
    FIELD(P_CREATED_DATE, "_created_Date"),
    FIELD(P_CREATEDBY, "_createdBy"),
    FIELD(P_MODIFIED_DATE, "_modified_Date"),
    FIELD(P_MODIFIEDBY, "_modifiedBy"),
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_PARENTFIELDNAME, "_parentFieldName"),
    FIELD(P_PARENTCOLLECTION, "_parentCollection"),
    FIELD(P_SUBCOLLECTION, "_subCollection"),
    FIELD(P_PARENTGLOBALID, "_parentGlobalId"),
    FIELD(P_REFERENCEFIELDNAME, "_referenceFieldName"),
    FIELD(P_SERVICEORDERID, "_serviceOrderId"),
    FIELD(P_HEADID, "_headId"),
    FIELD(P_ORDERID, "_orderId"),
    FIELD(P_WORKTEAMORGNUM, "_workTeamOrgNum"),
    FIELD(WORKTEAMORGNAME, "workTeamOrgName"),
    FIELD(TEAMNAME, "teamName"),
    FIELD(P_WORKTEAMORGTEAMS, "_workTeamOrgTeams"),
    FIELD(P_WORKTEAMORGWORKERS, "_workTeamOrgWorkers"),
    FIELD(JOBNUMBER, "jobNumber"),
    FIELD(JOBNAME, "jobName"),
    FIELD(JOBTYPE, "jobType"),
    FIELD(OWNERSHIPMARK, "ownershipMark"),
    FIELD(PARENTJOBNUMBER, "parentJobNumber"),
    FIELD(PLANNERORGNUM, "plannerOrgNum"),
    FIELD(PLANNERORGNAME, "plannerOrgName"),
};

// An invoice line.
struct OQFakturalinje : ModelWithGeom {
  std::string P_GLOBALID;
  double P_CREATED_DATE = 0;
  std::string P_CREATEDBY;
  double P_MODIFIED_DATE = 0;
  std::string P_MODIFIEDBY;
  std::string P_WORKTEAMORGNUM;
  std::string P_SUBCOLLECTION;
  std::string P_PARENTGLOBALID;
  std::string DESCRIPTION;
  std::string UNIT;
  // A fraction such as 2.5 fits, unlike in the whole-number QUANTITY of an inventory transaction.
  double COUNT = 0;
  // Binary floating point holds many decimal amounts only approximately: 0.1 + 0.2 does not equal
  // 0.3. Compare amounts within a tolerance.
  double PRICE = 0;
  // Stored, not computed: raising COUNT from 2 to 3 at a PRICE of 10 leaves this at 20 until it is
  // set too.
  double SUM = 0;
};
// Several keys, such as "_parentGlobalId" and "_subCollection", also occur in OQPJobAssignment, so
// a key alone does not tell which record it came from.
RECORD(OQFakturalinje) = {
    FIELD(P_GLOBALID, "_globalId"),
    FIELD(P_CREATED_DATE, "_created_Date"),
    FIELD(P_CREATEDBY, "_createdBy"),
    FIELD(P_MODIFIED_DATE, "_modified_Date"),
    FIELD(P_MODIFIEDBY, "_modifiedBy"),
    FIELD(P_WORKTEAMORGNUM, "_workTeamOrgNum"),
    FIELD(P_SUBCOLLECTION, "_subCollection"),
    FIELD(P_PARENTGLOBALID, "_parentGlobalId"),
    FIELD(DESCRIPTION, "description"),
    FIELD(UNIT, "unit"),
    FIELD(COUNT, "count"),
    FIELD(PRICE, "price"),
    FIELD(SUM, "sum"),
};

}  // namespace ovra::model

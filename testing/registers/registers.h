// A stand-in for the public registers, all on one server: companies, municipalities, the cadastre's
// layer of owner parcels, and the farm map's property search and area statistics.
//
//   standin::Registers registers;
//   ScopedSettings settings([&](Settings& s) { registers.Configure(s); });
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/settings/settings.h"
#include "base/task/guarded.h"
#include "base/value/value.h"
#include "testing/http/server.h"
#include "testing/registers/parcel.h"

namespace ovra::standin {

// One parcel in the area statistics.
struct ParcelAreas {
  double total = 0;
  std::map<std::string, double> by_legend_code;
};

// Threads may share it.
class Registers {
 public:
  // What the cadastre demands, and the second version of the area statistics.
  static constexpr char kToken[] = "register-t0ken";

  Registers();

  // Points the settings here.
  void Configure(Settings& settings) const;

  HttpServer& server() { return server_; }

  void AddCompany(const std::string& org_num, const std::string& name);
  void AddMunicipality(const std::string& code, const std::string& name);

  // Unless its attributes say otherwise, it is a "Grunneiendom" held by a "Hjemmelshaver".
  void AddParcel(Parcel parcel);

  // Adds a parcel to the farm map, where its corner is in EPSG:25832. `property` is as below.
  void AddFarmMapParcel(const std::string& property, Parcel parcel);

  // `property` is "KOMM-GNR-BNR-FNR", with 0 for no leasehold. The service answers for farms and
  // for other properties in different forms.
  enum class PropertyKind { kFarm, kOther };
  void SetAreas(const std::string& property, PropertyKind kind,
                const std::vector<ParcelAreas>& parcels);

 private:
  struct State {
    std::map<std::string, Value> companies;
    ValueList municipalities;
    std::vector<Parcel> parcels;
    std::map<std::string, std::vector<Parcel>> farm_map;
    std::map<std::string, Value> areas;
  };

  http::Response GetCompany(const Call& call) const;
  http::Response ListMunicipalities(const Call& call) const;
  http::Response QueryParcels(const Call& call) const;
  http::Response SearchFarmMap(const Call& call) const;
  http::Response GetAreas(const Call& call) const;

  task::Guarded<State> state_;
  HttpServer server_;
};

}  // namespace ovra::standin

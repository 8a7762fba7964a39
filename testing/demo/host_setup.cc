/*
 * Writes down what a host needs to reach a running DemoCompany: the ports, the library's settings
 * and a summary that points to both. WriteHostSetup() reads the addresses from the live servers,
 * so the files fit only that company and only while it runs. DescribeHostSetup() turns the same
 * summary into text for a person, without reading the files.
 */
#include "testing/demo/host_setup.h"

#include "base/crypto/random.h"
#include "base/file/path.h"
#include "base/text/encoding.h"
#include "base/value/json.h"
#include "testing/app/servers.h"

namespace ovra::fixture {
namespace {

// Nothing here reads the API server's port, but the library wants one in the file.
std::string PortsFile(AppServers& servers) {
  return Sprintf("PORT_AUTH=%d\nPORT_CONFIG=%d\nPORT_SYNC=%d\nPORT_API=%d\n",
                 servers.auth().http().port(), servers.config().http().port(),
                 servers.sync().server().port(), servers.sync().server().port());
}

// The stand-ins check no "oqauth" header, so any value will do: a new one each time keeps a real
// one from being copied into a demo.
Value SettingsOf(AppServers& servers) {
  // Configure() fills in a Settings object, from which only the storage values are copied into the
  // file.
  Settings storage;
  servers.storage().Configure(storage);
  return ValueMap{
      {"servers", ValueMap{{"oqAuthPrefix", crypto::RandomAlphanumeric(5)},
                           {"oqAuthKey", text::HexEncode(crypto::RandomBytes(4))}}},
      {"storage", ValueMap{{"endpoint", storage.Storage.Endpoint.value()},
                           {"metadataServer", storage.Storage.MetadataServer.value()},
                           {"credentialsFile", storage.Storage.CredentialsFile.value()}}},
  };
}

}  // namespace

Result<HostSetup> WriteHostSetup(DemoCompany& company, std::string_view control_url,
                                 std::string_view folder) {
  AppServers& servers = company.servers();
  const std::string ports = file::JoinPath(folder, "ports.env");
  const std::string settings = file::JoinPath(folder, "settings.json");
  // `folder` must exist already; DemoServers makes it first. The first failure ends the work and
  // is returned, and files written before it stay where they are.
  RETURN_IF_ERROR(file::WriteFile(ports, PortsFile(servers)));
  ASSIGN_OR_RETURN(const std::string settings_json, ToJson(SettingsOf(servers), {.indent = "  "}));
  RETURN_IF_ERROR(file::WriteFile(settings, settings_json, file::Access::kOwnerOnly));

  // The data folder is only named here, not made. is_test_build is not set, so it keeps the
  // default of HostSetup.
  HostSetup setup{
      .data_folder = file::JoinPath(folder, "data"),
      .config_server = Sprintf("local://127.0.0.1?ports=%s", ports),
      .environment = {{std::string(kSettingsFileVariable), settings}, {"OVRAGIS_KEY_RING", "off"}},
      .phone = kDemoAdmin,
      .org_num = kOwnerOrgNum,
      .contractor = kContractorOrgNum,
      .control_url = std::string(control_url),
  };
  ASSIGN_OR_RETURN(const std::string host_json, ToJson(setup, {.indent = "  "}));
  // Written last, so that the files it names are in place once it appears.
  RETURN_IF_ERROR(file::WriteFile(file::JoinPath(folder, "host.json"), host_json));
  return setup;
}

std::string DescribeHostSetup(const HostSetup& setup) {
  std::string lines;
  for (const auto& [name, value] : setup.environment) {
    lines += Sprintf("environment    %s=%s\n", name, value);
  }
  // The path is printed as it is; the note tells the reader to encode it before passing it on.
  lines += Sprintf("data_folder    %s (base64 of the path)\n", setup.data_folder);
  lines += Sprintf("is_test_build  %t\n", setup.is_test_build);
  lines += Sprintf("config_server  %s\n", setup.config_server);
  lines += Sprintf("log in as      %s; the code: GET %s/code/%s\n", setup.phone, setup.control_url,
                   setup.phone);
  lines += Sprintf("organisation   %s\n", setup.org_num);
  lines += Sprintf("a change       POST %s/change\n", setup.control_url);
  return lines;
}

}  // namespace ovra::fixture

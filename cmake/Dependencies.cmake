# Every outside library, as a target that a module names under LIBS. packages.txt lists the
# Debian packages that hold them.

find_package(PkgConfig REQUIRED)
find_package(Protobuf REQUIRED)  # protobuf::libprotobuf
find_package(Boost 1.81 REQUIRED COMPONENTS url)  # Boost::headers, Boost::url

# PkgConfig::sqlite3, PkgConfig::libcurl and so on.
foreach(package IN ITEMS
    eigen3 icu-i18n icu-uc libcrypto libcurl libjpeg libpng libsecret-1 libssl minizip pugixml re2
    libqpdf sqlite3 zimg zlib)
  pkg_check_modules(${package} REQUIRED QUIET IMPORTED_TARGET ${package})
  # Some packages ask for an older language level here.
  set_property(TARGET PkgConfig::${package} PROPERTY INTERFACE_COMPILE_OPTIONS "")
endforeach()
find_package(simdjson REQUIRED)  # simdjson::simdjson

if(OVRA_TESTS)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
  include(GoogleTest)
endif()

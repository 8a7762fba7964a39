// What the cadastre knows of one owner of one parcel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/value/record.h"

namespace ovra::matrikkel {

// The integers are instants, in milliseconds since 1970.
struct Attributes {
  // The place in a hit's title when Bruksnavn is blank.
  std::string Adresse;
  // A Value takes whatever type the answer has here, null included. The members declared so have
  // no type that could be relied on.
  Value Adresseid;
  // Counts, ids and codes are doubles throughout this struct, even where they are whole numbers.
  // The type is what CleanAttributes goes by: an int64_t is written as a date, so a count of 1234
  // declared as an integer would be shown as a moment in 1970.
  double Andelnevner = 0;
  double Andelsnr = 0;
  double Andelteller = 0;
  std::string Anleggstypeid;
  std::string Anleggstypekode;
  std::string Annenmatrikkelenhetsid;
  std::string Annenmatrikkelenhetskode;
  // As a Value this can hold null as well as a number, whereas a double has just 0 to say that
  // nothing is known.
  Value Antallfester;
  Value Antallseksjoner;
  double Arealkildeid = 0;
  std::string Arealkildekode;
  double Avklartandeler = 0;
  double Avklarteiere = 0;
  // The first choice for the place in a hit's title, after the owner. Spaces around it are
  // trimmed, and a blank one gives way to Adresse.
  std::string Bruksnavn;
  // Becomes the hit's Bnr when the main holding's number is incomplete.
  double Bruksnr = 0;
  // One of the instants, and so shown as a date. 0 stands for no date and is left out of the
  // readable list, which also holds for the very first instant of 1970.
  int64_t Datafangstdato = 0;
  double Eiendematrikkelenhetid = 0;
  double Eieradressekode = 0;
  std::string Eierbokstav;
  std::string Eierbosattkommunenr;
  // An instant, while Eierdatotil below is a Value and can be null.
  int64_t Eierdatofra = 0;
  Value Eierdatotil;
  std::string Eieretternavn;
  // A text and not an instant, so it does not go through the conversion to the device's time zone.
  std::string Eierfodselsdato;
  std::string Eierforhold;
  std::string Eierforholdkode;
  std::string Eierforholdtype;
  // The grouping of owners and the titles read Eiernavn and not this or Eieretternavn. The
  // separate parts are just listed among the readable attributes.
  std::string Eierfornavn;
  std::string Eierforretningsadresse;
  std::string Eierforretningsadresselinje1;
  std::string Eierforretningsadresselinje2;
  std::string Eierforretningsadresselinje3;
  std::string Eierforretningsadresselinje4;
  std::string Eierforrland;
  Value Eierforrlandid;
  // A Value, while Eierpostnr is a text, so the two should not be assumed to have the same type.
  Value Eierforrpostnr;
  double Eierfylkeid = 0;
  std::string Eierfylkesnavn;
  std::string Eierhjemland;
  std::string Eierhjemlandsadresse;
  std::string Eierhjemlandsadresselinje1;
  std::string Eierhjemlandsadresselinje2;
  std::string Eierhjemlandsadresselinje3;
  Value Eierhjemlandslandkode;
  double Eierhusnr = 0;
  double Eierid = 0;
  std::string Eierkommunenavn;
  // The first half of the key that FilterDups gathers parcels under, and the first part of the
  // hit's title. The key takes it as it stands, while the title trims it.
  std::string Eiernavn;
  std::string Eierorgformkode;
  std::string Eierorgformnavn;
  std::string Eierorgnummer;
  std::string Eierpersonid;
  std::string Eierpersonkategori;
  std::string Eierpersonkategorikode;
  std::string Eierpersonkode;
  std::string Eierpersonstatusid;
  std::string Eierpersonstatuskode;
  // The second half of the key. It keeps two owners of the same name apart, so a change in how it
  // is read changes which parcels end up in one hit.
  std::string Eierpostadresse;
  // The separate lines play no part in the key, which uses the whole address above.
  std::string Eierpostadresselinje1;
  std::string Eierpostadresselinje2;
  std::string Eierpostadresselinje3;
  std::string Eierpostadresselinje4;
  double Eierpostid = 0;
  double Eierpostlandid = 0;
  std::string Eierpostlandkode;
  // A text, so that a leading zero is kept: "0150" would be 150 as a number.
  std::string Eierpostnr;
  // Can be null, and is therefore a Value and not one of the integer instants.
  Value Eierslettetdato;
  std::string Eierspesifisertregtype;
  double Eierspesifisertregtypeid = 0;
  std::string Eiertype;
  double Eierundernr = 0;
  double Erseksjonert = 0;
  // An instant in milliseconds, with 0 for none.
  int64_t Etableringsdato = 0;
  // Becomes the hit's Fnr along with the parcel's own number. It may be 0, which does not make the
  // number incomplete.
  double Festenr = 0;
  double Flerematrikkelenheter = 0;
  std::string Formalseksjonid;
  std::string Formalseksjonkode;
  Value Fristmatrikkelforingskrav;
  Value Fristoppmaling;
  double Fylkeid = 0;
  std::string Fylkesnavn;
  // Becomes the hit's Gnr when the main holding's number is incomplete.
  double Gardsnr = 0;
  std::string Geometrikilde;
  double Haraktivefestegrunner = 0;
  double Haranmerketklage = 0;
  double Hargrunnforurensing = 0;
  double Harkulturminne = 0;
  double Harregistrertgrunnerverv = 0;
  double Harregistrertjordskiftekrevd = 0;
  // This, HovedbrukGardsnr and HovedbrukKommunenr must all be other than 0 for a hit to be given
  // the main holding's number. If one is 0, the parcel's own Kommunenr, Gardsnr, Bruksnr and
  // Festenr are used together, so that parts of two properties are never mixed.
  double HovedbrukBruksnr = 0;
  // Follows the main holding's number into the hit without being tested, so 0 is accepted.
  double HovedbrukFestenr = 0;
  double HovedbrukGardsnr = 0;
  // A double, though Kommunenr is a text. It has therefore to be formatted without decimals and
  // padded before it can stand in the same place in a hit.
  double HovedbrukKommunenr = 0;
  // One half of the test for a main parcel, which asks whether this is set and whether Hovedteig
  // is. The value itself is not compared with anything.
  double HovedbrukMatrikkelenhetid = 0;
  // The other half of that test. A later feature of the same owner that passes it replaces the
  // attributes kept so far, and with them the number and title of the hit.
  double Hovedteig = 0;
  std::string Informasjon;
  double Inngarisamlafasteiendom = 0;
  double Kjopesum = 0;
  std::string Kommunenavn;
  // The hit's Knr when the main holding's number is incomplete. Being a text it is taken over as
  // it is, without formatting or padding.
  std::string Kommunenr;
  double Lagretareal = 0;
  double Mangelmatrikkelforingskrav = 0;
  double Matrikkelenhetid = 0;
  double Matrikkelnevner = 0;
  double Matrikkelteller = 0;
  std::string Matrikkeltype;
  double Nymatrikulert = 0;
  // Not what repeated features are recognised by. That is Teigid together with the owner's key.
  double Objectid = 0;
  std::string Omsetningavbygning;
  // The last of the integer instants, which are shown as dates and left out when 0.
  int64_t Omsetningsdato = 0;
  std::string Omsetningstype;
  double Omsetningstypekode = 0;
  double Oppgittareal = 0;
  double Oppmalingikkefullfort = 0;
  Value Postnavn;
  Value Postnr;
  double Punktfeste = 0;
  double Seksjonsnr = 0;
  double Skyld = 0;
  // Tells parcels apart within one owner, so that the rings of a parcel that comes twice are added
  // once. Parcels of different owners may share it.
  double Teigid = 0;
  double Tilleggsareal = 0;
  double Tinglyst = 0;
  double Tvist = 0;
  double Undersammenslaingbestar = 0;
  double Undersammenslaingutgar = 0;
  double Uregistrertjordsameie = 0;
  double Utgatt = 0;
};
// A new member needs a line here as well as in the struct, since the record is what
// CleanAttributes walks through. The names starting with hovedbruk have an underscore in the
// answer, unlike the others.
RECORD(Attributes) = {
    FIELD(Adresse, "adresse"),
    FIELD(Adresseid, "adresseid"),
    FIELD(Andelnevner, "andelnevner"),
    FIELD(Andelsnr, "andelsnr"),
    FIELD(Andelteller, "andelteller"),
    FIELD(Anleggstypeid, "anleggstypeid"),
    FIELD(Anleggstypekode, "anleggstypekode"),
    FIELD(Annenmatrikkelenhetsid, "annenmatrikkelenhetsid"),
    FIELD(Annenmatrikkelenhetskode, "annenmatrikkelenhetskode"),
    FIELD(Antallfester, "antallfester"),
    FIELD(Antallseksjoner, "antallseksjoner"),
    FIELD(Arealkildeid, "arealkildeid"),
    FIELD(Arealkildekode, "arealkildekode"),
    FIELD(Avklartandeler, "avklartandeler"),
    FIELD(Avklarteiere, "avklarteiere"),
    FIELD(Bruksnavn, "bruksnavn"),
    FIELD(Bruksnr, "bruksnr"),
    FIELD(Datafangstdato, "datafangstdato"),
    FIELD(Eiendematrikkelenhetid, "eiendematrikkelenhetid"),
    FIELD(Eieradressekode, "eieradressekode"),
    FIELD(Eierbokstav, "eierbokstav"),
    FIELD(Eierbosattkommunenr, "eierbosattkommunenr"),
    FIELD(Eierdatofra, "eierdatofra"),
    FIELD(Eierdatotil, "eierdatotil"),
    FIELD(Eieretternavn, "eieretternavn"),
    FIELD(Eierfodselsdato, "eierfodselsdato"),
    FIELD(Eierforhold, "eierforhold"),
    FIELD(Eierforholdkode, "eierforholdkode"),
    FIELD(Eierforholdtype, "eierforholdtype"),
    FIELD(Eierfornavn, "eierfornavn"),
    FIELD(Eierforretningsadresse, "eierforretningsadresse"),
    FIELD(Eierforretningsadresselinje1, "eierforretningsadresselinje1"),
    FIELD(Eierforretningsadresselinje2, "eierforretningsadresselinje2"),
    FIELD(Eierforretningsadresselinje3, "eierforretningsadresselinje3"),
    FIELD(Eierforretningsadresselinje4, "eierforretningsadresselinje4"),
    FIELD(Eierforrland, "eierforrland"),
    FIELD(Eierforrlandid, "eierforrlandid"),
    FIELD(Eierforrpostnr, "eierforrpostnr"),
    FIELD(Eierfylkeid, "eierfylkeid"),
    FIELD(Eierfylkesnavn, "eierfylkesnavn"),
    FIELD(Eierhjemland, "eierhjemland"),
    FIELD(Eierhjemlandsadresse, "eierhjemlandsadresse"),
    FIELD(Eierhjemlandsadresselinje1, "eierhjemlandsadresselinje1"),
    FIELD(Eierhjemlandsadresselinje2, "eierhjemlandsadresselinje2"),
    FIELD(Eierhjemlandsadresselinje3, "eierhjemlandsadresselinje3"),
    FIELD(Eierhjemlandslandkode, "eierhjemlandslandkode"),
    FIELD(Eierhusnr, "eierhusnr"),
    FIELD(Eierid, "eierid"),
    FIELD(Eierkommunenavn, "eierkommunenavn"),
    FIELD(Eiernavn, "eiernavn"),
    FIELD(Eierorgformkode, "eierorgformkode"),
    FIELD(Eierorgformnavn, "eierorgformnavn"),
    FIELD(Eierorgnummer, "eierorgnummer"),
    FIELD(Eierpersonid, "eierpersonid"),
    FIELD(Eierpersonkategori, "eierpersonkategori"),
    FIELD(Eierpersonkategorikode, "eierpersonkategorikode"),
    FIELD(Eierpersonkode, "eierpersonkode"),
    FIELD(Eierpersonstatusid, "eierpersonstatusid"),
    FIELD(Eierpersonstatuskode, "eierpersonstatuskode"),
    FIELD(Eierpostadresse, "eierpostadresse"),
    FIELD(Eierpostadresselinje1, "eierpostadresselinje1"),
    FIELD(Eierpostadresselinje2, "eierpostadresselinje2"),
    FIELD(Eierpostadresselinje3, "eierpostadresselinje3"),
    FIELD(Eierpostadresselinje4, "eierpostadresselinje4"),
    FIELD(Eierpostid, "eierpostid"),
    FIELD(Eierpostlandid, "eierpostlandid"),
    FIELD(Eierpostlandkode, "eierpostlandkode"),
    FIELD(Eierpostnr, "eierpostnr"),
    FIELD(Eierslettetdato, "eierslettetdato"),
    FIELD(Eierspesifisertregtype, "eierspesifisertregtype"),
    FIELD(Eierspesifisertregtypeid, "eierspesifisertregtypeid"),
    FIELD(Eiertype, "eiertype"),
    FIELD(Eierundernr, "eierundernr"),
    FIELD(Erseksjonert, "erseksjonert"),
    FIELD(Etableringsdato, "etableringsdato"),
    FIELD(Festenr, "festenr"),
    FIELD(Flerematrikkelenheter, "flerematrikkelenheter"),
    FIELD(Formalseksjonid, "formalseksjonid"),
    FIELD(Formalseksjonkode, "formalseksjonkode"),
    FIELD(Fristmatrikkelforingskrav, "fristmatrikkelforingskrav"),
    FIELD(Fristoppmaling, "fristoppmaling"),
    FIELD(Fylkeid, "fylkeid"),
    FIELD(Fylkesnavn, "fylkesnavn"),
    FIELD(Gardsnr, "gardsnr"),
    FIELD(Geometrikilde, "geometrikilde"),
    FIELD(Haraktivefestegrunner, "haraktivefestegrunner"),
    FIELD(Haranmerketklage, "haranmerketklage"),
    FIELD(Hargrunnforurensing, "hargrunnforurensing"),
    FIELD(Harkulturminne, "harkulturminne"),
    FIELD(Harregistrertgrunnerverv, "harregistrertgrunnerverv"),
    FIELD(Harregistrertjordskiftekrevd, "harregistrertjordskiftekrevd"),
    FIELD(HovedbrukBruksnr, "hovedbruk_bruksnr"),
    FIELD(HovedbrukFestenr, "hovedbruk_festenr"),
    FIELD(HovedbrukGardsnr, "hovedbruk_gardsnr"),
    FIELD(HovedbrukKommunenr, "hovedbruk_kommunenr"),
    FIELD(HovedbrukMatrikkelenhetid, "hovedbruk_matrikkelenhetid"),
    FIELD(Hovedteig, "hovedteig"),
    FIELD(Informasjon, "informasjon"),
    FIELD(Inngarisamlafasteiendom, "inngarisamlafasteiendom"),
    FIELD(Kjopesum, "kjopesum"),
    FIELD(Kommunenavn, "kommunenavn"),
    FIELD(Kommunenr, "kommunenr"),
    FIELD(Lagretareal, "lagretareal"),
    FIELD(Mangelmatrikkelforingskrav, "mangelmatrikkelforingskrav"),
    FIELD(Matrikkelenhetid, "matrikkelenhetid"),
    FIELD(Matrikkelnevner, "matrikkelnevner"),
    FIELD(Matrikkelteller, "matrikkelteller"),
    FIELD(Matrikkeltype, "matrikkeltype"),
    FIELD(Nymatrikulert, "nymatrikulert"),
    FIELD(Objectid, "objectid"),
    FIELD(Omsetningavbygning, "omsetningavbygning"),
    FIELD(Omsetningsdato, "omsetningsdato"),
    FIELD(Omsetningstype, "omsetningstype"),
    FIELD(Omsetningstypekode, "omsetningstypekode"),
    FIELD(Oppgittareal, "oppgittareal"),
    FIELD(Oppmalingikkefullfort, "oppmalingikkefullfort"),
    FIELD(Postnavn, "postnavn"),
    FIELD(Postnr, "postnr"),
    FIELD(Punktfeste, "punktfeste"),
    FIELD(Seksjonsnr, "seksjonsnr"),
    FIELD(Skyld, "skyld"),
    FIELD(Teigid, "teigid"),
    FIELD(Tilleggsareal, "tilleggsareal"),
    FIELD(Tinglyst, "tinglyst"),
    FIELD(Tvist, "tvist"),
    FIELD(Undersammenslaingbestar, "undersammenslaingbestar"),
    FIELD(Undersammenslaingutgar, "undersammenslaingutgar"),
    FIELD(Uregistrertjordsameie, "uregistrertjordsameie"),
    FIELD(Utgatt, "utgatt"),
};

// One readable attribute. A list of these keeps the declared order, which a map sorted by key
// would not.
struct KeyValueString {
  std::string Key;
  // Inside this struct the name means this text and not the type Value that the attributes use.
  std::string Value;

  // Equal when both the key and the text are, so whole lists can be compared with ==.
  bool operator==(const KeyValueString&) const = default;
};
RECORD(KeyValueString) = {FIELD(Key, "key"), FIELD(Value, "value")};

// The members that are not empty, 0 or null, as texts under their declared names and in declared
// order. Instants are dates in the device's time zone.
std::vector<KeyValueString> CleanAttributes(const Attributes& attributes);

}  // namespace ovra::matrikkel

/*
 * Turns the room descriptor's JSON text into a Server by way of constant tables, where each row
 * pairs a JSON key with a reader bound to one struct member. The tables nest: kServerFields names
 * kDataFields, which names kRoomFields, which names the five small ones, so a table must be
 * defined before the one that uses it. ParseServer hands the outermost table to ParseRecord, which
 * does the reading.
 */
#include <runtime/bootstrap/RoomRecords.h>

#include <runtime/common/RecordFields.h>

namespace runtime {

namespace {

// A wrong member name fails to compile, but a mistyped key string does not, so the keys need
// checking against the JSON.
constexpr RecordField<Server_Action> kActionFields[] = {
    {"id", AsString<&Server_Action::id>},
    {"img", AsString<&Server_Action::img>},
    {"realPackage", AsString<&Server_Action::realPackage>},
    {"updateDate", AsString<&Server_Action::updateDate>},
    {"resPackage", AsString<&Server_Action::resPackage>},
    {"packageId", AsString<&Server_Action::packageId>},
};

// Server_Title has no packageId member, unlike actions, backgrounds and hosts.
constexpr RecordField<Server_Title> kTitleFields[] = {
    {"id", AsString<&Server_Title::id>},
    {"img", AsString<&Server_Title::img>},
    {"realPackage", AsString<&Server_Title::realPackage>},
    {"updateDate", AsString<&Server_Title::updateDate>},
    {"resPackage", AsString<&Server_Title::resPackage>},
};

constexpr RecordField<Server_Back> kBackFields[] = {
    {"id", AsString<&Server_Back::id>},
    {"img", AsString<&Server_Back::img>},
    {"type", AsString<&Server_Back::type>},
    {"realPackage", AsString<&Server_Back::realPackage>},
    {"updateDate", AsString<&Server_Back::updateDate>},
    {"resPackage", AsString<&Server_Back::resPackage>},
    {"packageId", AsString<&Server_Back::packageId>},
};

constexpr RecordField<Server_Host> kHostFields[] = {
    {"id", AsString<&Server_Host::id>},
    {"img", AsString<&Server_Host::img>},
    {"updateDate", AsString<&Server_Host::updateDate>},
    {"resPackage", AsString<&Server_Host::resPackage>},
    {"packageId", AsString<&Server_Host::packageId>},
};

constexpr RecordField<Server_Sound> kSoundFields[] = {
    {"id", AsString<&Server_Sound::id>},
    {"type", AsString<&Server_Sound::type>},
};

// The reader has to suit the member's type: the three AsInt ids are OptInt, and the AsRecord
// members are optional, so a room may come without them.
constexpr RecordField<SeverA> kRoomFields[] = {
    {"id", AsString<&SeverA::id>},
    {"userName", AsString<&SeverA::userName>},
    {"appUserId", AsInt<&SeverA::appUserId>},
    {"areaId", AsInt<&SeverA::areaId>},
    {"createId", AsInt<&SeverA::createId>},
    {"updateDate", AsString<&SeverA::updateDate>},
    {"resPackage", AsString<&SeverA::resPackage>},
    {"createDate", AsString<&SeverA::createDate>},
    {"columnId", AsString<&SeverA::columnId>},
    {"tokenKey", AsString<&SeverA::tokenKey>},
    {"token", AsString<&SeverA::token>},
    {"studioId", AsString<&SeverA::studioId>},
    {"stationLogo", AsString<&SeverA::stationLogo>},
    {"name", AsString<&SeverA::name>},
    {"actionEffectVO", AsRecord<&SeverA::actionEffectVO, kActionFields>},
    {"titleBackgroundVO", AsRecord<&SeverA::titleBackgroundVO, kTitleFields>},
    {"backgroundVO", AsRecord<&SeverA::backgroundVO, kBackFields>},
    {"hostVO", AsRecord<&SeverA::hostVO, kHostFields>},
    {"hostSoundVO", AsRecord<&SeverA::hostSoundVO, kSoundFields>},
};

// The member is a plain SeverA with no null state to mark it absent, so a missing room has to fail
// the parse.
constexpr RecordField<Data> kDataFields[] = {
    {"studioEntranceVOS", Required<&Data::studioEntranceVOS, kRoomFields>},
};

constexpr RecordField<Server> kServerFields[] = {
    {"status", AsInt<&Server::status>},
    {"message", AsString<&Server::message>},
    {"count", AsString<&Server::count>},
    {"data", Required<&Server::data, kDataFields>},
};

}  // namespace

// Neither status nor message is examined here, so a caller that cares about the status must test
// it itself.
std::optional<Server> ParseServer(std::string_view text, std::string* error) {
  return ParseRecord(text, kServerFields, "the room descriptor", error);
}

}  // namespace runtime

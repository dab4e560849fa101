/*
 * Turns a received TMC message into an entry of the shared message list. TMC_Daten opens the
 * process-wide database at its first call, collects the RDS clock, the vehicle position and the
 * settings into a TrafficEnvironment, and hands over to storeTrafficMessage. That function finds
 * or reserves the list slot, runs decodeMessage to resolve the event, labels, extent walk and
 * locations from the database, builds the display and spoken texts with composeTexts, and writes
 * the entry back, announcing it once when it is near enough. The free-format groups of a
 * multi-group message are kept in the entry as a bit string until the message is complete.
 * connectTrafficMessages plugs these functions, and the removal of expired entries, into the
 * decoder's sink.
 */
#include "tmc/tmc_daten.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "base/app_state.h"
#include "base/clock.h"
#include "base/ini_file.h"
#include "base/text.h"
#include "core/notices.h"
#include "core/settings.h"
#include "gps/formats.h"
#include "gps/nmea_parser.h"
#include "platform/sound_player.h"
#include "poi/message_list.h"
#include "poi/poi_categories.h"
#include "tmc/tmc_decoder.h"
#include "tmc/tmc_stations.h"
#include "tmc/tmc_texts.h"

namespace ortavis::tmc {

namespace {

using namespace std::chrono;

// markLength puts this byte where "(L)" stood, so that label 2 can later find it and fill in a
// length.
constexpr char kLengthMark = '\xA0';
constexpr char kLineBreakMark = '\xB5'; // "µ" in an event text stands for a line break
// Below this list size a new traffic message is appended; at or above it, the new message
// overwrites the last entry.
constexpr int kTrafficSlots = 180;      // a new message takes a slot of its own below this
// At most seven free-format groups of 28 bits each are kept, giving a bit string of 196
// characters.
constexpr int kGroupSlots = 7;
constexpr int kGroupBits = 28;

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Upper case of Windows-1252 text: ASCII and the accented letters of the Latin-1 range.
std::string upper(std::string s) {
    // The range 0xE0 to 0xFE, without 0xF7, holds the Latin-1 lower-case letters, each 0x20 above
    // its capital: 0xE9 becomes 0xC9. 0xFF lies outside the range and is left unchanged.
    for (char& ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            ch = static_cast<char>(c - 0x20);
    }
    return s;
}

// "(L)" and the character after it become the length mark, filled by label 2 or left as it is.
std::string markLength(std::string text) {
    // Only the first "(L)" is replaced. The min keeps the span inside the string: "Stau (L)" loses
    // three characters, while "Stau (L) x" loses four, including the space after it.
    const auto at = text.find("(L)");
    if (at != std::string::npos)
        text.replace(at, std::min<std::size_t>(4, text.size() - at), 1, kLengthMark);
    return text;
}

// Label 2 on a text with the length mark: value km in its place, or the mark removed.
bool fillLength(std::string& text, int value) {
    const auto at = text.find(kLengthMark);
    if (at == std::string::npos) return false;
    // A positive value becomes, for example, "12 km " with a trailing space; 0 or less just
    // removes the mark. false means there was no mark, so the caller can try another text.
    text.replace(at, 1, value > 0 ? std::to_string(value) + " km " : std::string());
    return true;
}

// A name gets the national subtype name in front unless it already says it ("AS" only at the
// start).
std::string nameRule(const std::string& name, const std::string& subtype) {
    // The comparison ignores case. With subtype "AS", a name that contains "AS" but does not start
    // with "AS " still gets the prefix: "Kassel" becomes "AS Kassel", while "AS Kassel" stays as
    // it is.
    if (subtype.empty()) return name;
    const bool said = contains(upper(name), upper(subtype));
    if (!said || (subtype == "AS" && name.rfind("AS ", 0) != 0))
        return core::trim(subtype + " " + name);
    return name;
}

// FIRST_NAME with SECOND_NAME: "A / B" at a crossing, "A B" elsewhere.
std::string locationName(const LocationRecord& l, const std::string& subtype) {
    // SECOND_NAME is added only when it differs from FIRST_NAME, so a repeated name is not
    // doubled.
    std::string name = l.firstName;
    if (!l.secondName.empty() && l.secondName != name)
        name += (subtype == "Kreuzung" ? " / " : " ") + l.secondName;
    return nameRule(name, subtype);
}

// Text that is not a number, or a value outside 0 to 255, reads as 0.
int toInt(const std::string& s) {
    return core::wholeInRange(core::parseDecimal(s).value_or(0), 0, 255).value_or(0);
}

// Pieces of text that applyLabels collects and decodeMessage joins afterwards. extentIncrement and
// flipDirectionality take effect only after every label has been read, so repeated labels add up
// or cancel each other out.
struct LabelTexts {
    std::string additional, time, supplementary, speed, crossLink, routing, destination;
    std::optional<sys_seconds> stop;
    int extentIncrement = 0;
    bool flipDirectionality = false;
};

// Step 4: the labels of the free-format data, in the order sent.
void applyLabels(TmcDatabase& db, const std::vector<std::uint32_t>& groups, const RdsClock& clock,
                 DecodedMessage& d, LabelTexts& t) {
    // Labels take effect in the order they were sent. A later label 7 or 8 can therefore replace
    // or extend an earlier time text, and a label 2 fills whichever length mark exists at that
    // moment.
    for (const auto [label, v] : readLabels(groups)) {
        switch (label) {
        case 0:
            d.durationCode = v;
            break;
        case 1:
            // Value 3 swaps "D" and "L" and leaves "(D)" and "(L)" unchanged. Value 4 toggles
            // silence: "S" becomes empty, while empty or "F" becomes "S".
            if (v == 2) t.flipDirectionality = !t.flipDirectionality;
            if (v == 3) d.T = d.T == "L" ? "D" : d.T == "D" ? "L" : d.T;
            if (v == 4) d.N = d.N == "S" ? "" : (d.N == "F" || d.N.empty()) ? "S" : d.N;
            if (v == 5) d.diversion = true;
            // Values 6 and 7 add 8 and 16 to the received extent: extent 3 with both labels gives
            // 27.
            if (v == 6) t.extentIncrement += 8;
            if (v == 7) t.extentIncrement += 16;
            break;
        case 2:
            // The length goes into the event text first. Only when that text has no mark does it
            // fill a mark brought in by label 9.
            if (!fillLength(d.eventText, v)) fillLength(t.additional, v);
            break;
        case 3:
            // The value counts steps of 5 km/h, so 24 gives 120 km/h.
            t.speed = ", Geschwindigkeitsbegrenzung auf " + std::to_string(v * 5) + " km/h";
            break;
        case 6:
            if (const auto info = db.information(v)) t.supplementary += ", " + *info;
            break;
        case 7:
        case 8: {
            const TimeText tt = label == 7 ? startTimeText(v, clock) : stopTimeText(v, clock);
            // A time text that replaces drops whatever earlier time labels wrote; any other time
            // text is appended.
            t.time = tt.replaces ? tt.text : t.time + tt.text;
            if (tt.stop) t.stop = tt.stop;
            break;
        }
        case 9:
            if (const auto e = db.event(v)) {
                // A supplementary event can narrow a message valid in both directions to its own
                // directionality, but it never widens a one-way message.
                if (d.D == "2" && !e->D.empty()) d.D = e->D;
                t.additional = markLength(core::trim(t.additional + ", " + e->text));
            }
            break;
        case 10:
            if (const auto p = db.location(v)) {
                const std::string name =
                    p->roadNumber.empty() ? p->firstName : p->roadNumber + " " + p->firstName;
                // The first label 10 starts the recommended route; each further one continues it
                // with "weiter über".
                t.routing = t.routing.empty() ? "Empfohlene Umleitung \xFC"
                                                "ber " +
                                                    name
                                              : t.routing +
                                                    ", weiter \xFC"
                                                    "ber " +
                                                    name;
                if (!p->roadName.empty()) t.routing += " und " + p->roadName;
            }
            break;
        case 11:
            if (const auto p = db.location(v)) t.destination += " in Richtung " + p->firstName;
            break;
        case 13:
            if (const auto p = db.location(v))
                t.crossLink = "Aufgrund von Problemen bei " + p->firstName;
            break;
        default:
            break; // 4 and 5 quantifiers, 12 reserved, 14 separator
        }
    }
}

} // namespace

// Writes each group's 28 low bits, most significant first. Missing groups stay as '0', so the text
// always has 196 characters, and any group after the seventh is dropped.
std::string groupDataText(const std::vector<std::uint32_t>& groups) {
    std::string text(kGroupSlots * kGroupBits, '0');
    for (std::size_t g = 0; g < groups.size() && g < kGroupSlots; ++g)
        for (int b = 0; b < kGroupBits; ++b)
            text[g * kGroupBits + static_cast<std::size_t>(b)] =
                (groups[g] >> (kGroupBits - 1 - b)) & 1 ? '1' : '0';
    return text;
}

// Reverses groupDataText. Only whole runs of 28 characters are read, any character other than '1'
// counts as 0, and a partial run at the end is ignored.
std::vector<std::uint32_t> groupDataBits(const std::string& text) {
    std::vector<std::uint32_t> groups;
    for (std::size_t at = 0; at + kGroupBits <= text.size() && groups.size() < kGroupSlots;
         at += kGroupBits) {
        std::uint32_t v = 0;
        for (int b = 0; b < kGroupBits; ++b)
            v = v << 1 | (text[at + static_cast<std::size_t>(b)] == '1');
        groups.push_back(v);
    }
    return groups;
}

// Builds the message in numbered steps. When the primary location is not in the table it returns
// early, with located false and the location fields empty. The extent walk needs the label
// increment, and the primary and secondary names depend on whether the walk found a secondary
// code, which fixes the order of the steps.
DecodedMessage decodeMessage(TmcDatabase& db, const TmcMessage& m, const StoredMessage& stored,
                             const RdsClock& clock) {
    DecodedMessage d;
    // Step 2: the event.
    if (const auto e = db.event(m.event)) {
        d.eventText = e->text;
        // Event 1476, when sent as a single group, gets a further sentence after a line-break
        // mark.
        if (m.event == 1476 && m.singleGroup)
            d.eventText += "\xB5N\xE4here Informationen erhalten sie \xFC"
                           "ber die \xF6rtlichen Medien.";
        d.C = e->C;
        d.D = e->D;
        d.N = e->N;
        d.T = e->T;
        d.U = e->U;
    } else {
        // An unknown event keeps its code in the text, so the message can still be shown.
        d.eventText = "Eintrag nicht gefunden...(" + std::to_string(m.event) + ")";
    }
    // The mark is set after the sentence is appended, so any "(L)" in the event text can still be
    // filled by label 2.
    d.eventText = markLength(d.eventText);

    // Step 4: a single-group message brings its own diversion bit and duration; a multi-group
    // message brings them in its labels, parsed once all its groups arrived.
    LabelTexts t;
    if (m.singleGroup) {
        d.diversion = m.diversion;
        d.durationCode = m.duration;
    } else if (stored.exists && m.duration != 0) {
        applyLabels(db, groupDataBits(stored.groupData), clock, d, t);
        const bool anyText = !t.additional.empty() || !t.time.empty() || !t.supplementary.empty() ||
                             !t.speed.empty() || !t.crossLink.empty();
        // A silent message keeps the bare event text. Until the stored message is complete, the
        // text already stored with the entry is used instead of a partial assembly.
        if (d.N != "S" && anyText) {
            d.eventText =
                stored.complete
                    ? d.eventText + t.additional + t.time +
                          core::trim(" " + t.supplementary + " " + t.speed + " " + t.crossLink)
                    : stored.eventText;
        }
        // Applied after every label that may have changed D; any value other than "1" becomes "1".
        if (t.flipDirectionality) d.D = d.D == "1" ? "2" : "1";
    }

    // Step 5: the extent.
    const int received =
        !m.singleGroup && stored.exists && stored.complete ? stored.extent : m.extent;
    d.extentUsed = static_cast<std::uint8_t>(received + t.extentIncrement);

    // Step 6: walk along the extent, to the secondary location. A location missing from the
    // table, the end of a road and a location seen before end the walk.
    std::string diversionNumbers, diversionStart;
    auto addDiversion = [&](const std::string& number, const std::string& from) {
        if (number.empty()) return;
        diversionNumbers += (diversionNumbers.empty() ? "" : ",") + number;
        diversionStart = from;
    };
    {
        // Starts at the primary location and steps along the negative offset for direction 1,
        // otherwise the positive offset. The loop runs at least once, even for extent 0.
        // secondaryCode ends as the last offset taken: with extent 2, from A whose offset is B and
        // B's offset is C, it is C. Offset 0, a code seen before or a code missing from the table
        // stops the walk early.
        int c = m.location;
        int n = d.extentUsed;
        std::set<int> seen;
        bool first = true;
        do {
            if (!seen.insert(c).second) break;
            const auto l = db.location(c);
            if (!l) break;
            const int o = m.direction == 1 ? l->negativeOffset : l->positiveOffset;
            if (l->hasPosition())
                d.extentPoints += std::to_string(l->latE5) + "," + std::to_string(l->lonE5) + ",";
            // The primary location's own diversion is skipped. Each later point adds its diversion
            // road, and its name becomes the start, so the last point wins.
            if (!first)
                addDiversion(m.direction == 1 ? l->diversionPositive : l->diversionNegative,
                             l->firstName);
            first = false;
            --n;
            d.secondaryCode = o;
            if (o == 0) break;
            c = o;
        } while (n > 0);
    }

    // Step 7: the primary location.
    const auto primary = db.location(m.location);
    if (!primary) return d;
    d.located = true;
    d.urban = primary->urban;
    d.typeCode = primary->typeCode();
    std::string subtype = db.subtypeName(primary->type, primary->subtype);
    std::string primaryRoadName;
    // When the walk ends with no neighbour, the location is treated as an area or a whole road,
    // and the road number and name form one text.
    d.areaForm = d.secondaryCode == 0;
    if (d.areaForm) {
        std::string road = core::trim(primary->roadNumber + " " + primary->firstName);
        if (!primary->secondName.empty() && primary->secondName != road && subtype == "Kreuzung")
            road += " / " + primary->secondName;
        d.roadText = nameRule(road, subtype);
    } else {
        d.primaryName = locationName(*primary, subtype);
        // An urban message shows only the road number here; step 8 adds the road names.
        d.roadText = primary->urban ? core::trim(primary->roadNumber)
                                    : core::trim(primary->roadNumber + " " + primary->roadName);
    }
    d.tableName = d.roadText;
    const int areaReference = primary->areaReference;
    d.latE5 = primary->latE5;
    d.lonE5 = primary->lonE5;
    // The road the point lies on supplies both ends: for direction 1, towards is the road's second
    // name and from is its first.
    if (primary->linearReference != 0) {
        primaryRoadName = primary->roadName;
        if (const auto road = db.location(primary->linearReference)) {
            d.towardsName = m.direction == 1 ? road->secondName : road->firstName;
            d.fromName = m.direction == 1 ? road->firstName : road->secondName;
        }
    }

    // Step 8: the secondary location.
    if (d.extentUsed == 0 && d.urban) {
        d.roadText = d.roadText.empty() ? primaryRoadName : d.roadText + ", " + primaryRoadName;
    } else if (d.secondaryCode != 0) {
        if (const auto secondary = db.location(d.secondaryCode)) {
            // The secondary location's type replaces the primary's in typeCode. That value later
            // decides the area naming and the L1/L3 swap.
            d.typeCode = secondary->typeCode();
            subtype = db.subtypeName(secondary->type, secondary->subtype);
            d.secondaryName = locationName(*secondary, subtype);
            addDiversion(m.direction != 0 ? secondary->diversionPositive
                                          : secondary->diversionNegative,
                         d.secondaryName);
            d.lat2E5 = secondary->latE5;
            d.lon2E5 = secondary->lonE5;
            if (secondary->linearReference != 0) {
                const std::string secondaryRoadName = secondary->roadName;
                if (const auto road = db.location(secondary->linearReference))
                    d.fromName = m.direction == 1 ? road->firstName : road->secondName;
                if (d.urban) {
                    if (secondaryRoadName == primaryRoadName)
                        d.roadText += " " + secondaryRoadName;
                    else if (!secondaryRoadName.empty() && !primaryRoadName.empty())
                        d.roadText += " " + secondaryRoadName + " bis " + primaryRoadName;
                    else
                        d.roadText += " " + secondaryRoadName + primaryRoadName;
                }
            }
        }
    }

    // Step 9: a located place inside an area, the enclosing areas, and the ends of a road.
    if (d.latE5 == 0 && d.lonE5 == 0 && m.location > 255) {
        std::set<int> seen{m.location};
        int c = m.location;
        while (d.latE5 == 0 && d.lonE5 == 0) {
            const auto child = db.locationInArea(c);
            if (!child || !seen.insert(child->code).second) break;
            c = child->code;
            d.latE5 = child->latE5;
            d.lonE5 = child->lonE5;
        }
    }
    // Only these type codes and urban messages get the chain of enclosing areas.
    static const std::set<std::string> kAreaNamed = {"A110", "A80", "L22", "L30", "L50", "P110"};
    if (kAreaNamed.count(d.typeCode) || d.urban) {
        std::set<int> seen;
        // Walks up AREA_REFERENCE while the code is above 255, putting each name in front. With
        // Hessen above Kassel, the text becomes "Kassel /" and then "Hessen / Kassel /", and the
        // cut below removes the final slash.
        for (int c = areaReference; c > 255 && seen.insert(c).second;) {
            const auto area = db.location(c);
            if (!area) break;
            d.areaText = core::trim(area->firstName + " / " + d.areaText);
            c = area->areaReference;
        }
        if (d.areaText.size() > 1)
            d.areaText = core::trim(d.areaText.substr(0, d.areaText.size() - 1));
    }
    // For L1 and L3 types, the primary and secondary names become from and towards, and the
    // primary name is cleared.
    if (d.typeCode.rfind("L1", 0) == 0 || d.typeCode.rfind("L3", 0) == 0) {
        d.towardsName = d.secondaryName;
        d.fromName = d.primaryName;
        d.primaryName.clear();
    }
    d.primaryName += t.destination;

    // Step 10: the diversion advice.
    if (!diversionNumbers.empty() && !diversionStart.empty() && t.routing.empty()) {
        d.diversionText = std::string(d.diversion ? "Umleitung empfohlen! " : "") +
                          "Sie k\xF6nnen den Bereich ab " + diversionStart + " \xFC" +
                          "ber die U " + diversionNumbers + " umfahren.";
    } else if (!m.singleGroup && !t.routing.empty()) {
        d.diversionText = t.routing;
    } else if (t.routing.empty() && d.diversion && diversionNumbers.empty()) {
        d.diversionText = "Es wird empfohlen den Bereich zu umfahren!";
    }

    // Step 11: the duration sentence and the expiry.
    // Expiries are compared with the local RDS time (the stop time of label 8 already is one),
    // so the duration's expiry is counted on it too: counted on UTC, a message east of Greenwich
    // would expire as soon as it arrives.
    d.expiry = t.stop;
    if (d.durationCode != 0) {
        const DurationText dt = durationText(d.durationCode, d.N, d.T, RdsClock{clock.local(), 0});
        d.durationText = dt.text;
        if (dt.expiry) d.expiry = dt.expiry;
    }
    // With no stop time from label 8 and no expiry from the duration, a message lasts 15 minutes
    // from the local RDS time.
    if (!d.expiry) d.expiry = clock.local() + minutes(15);
    return d;
}

// Fills the language templates with four arguments: the road or area text, the event text, the
// stretch from one end to the other, and the pair of locations. The extent and directionality
// choose the template numbers: a one-way message with an extent uses display 85 and spoken 21,
// with the secondary and primary names joined by " -> " or " nach ".
MessageTexts composeTexts(const DecodedMessage& d, const std::string& e,
                          const core::LanguageTable& language) {
    const std::string& r = d.roadText;
    const std::string& a = d.areaText;
    const std::string& p = d.primaryName;
    const std::string& s = d.secondaryName;
    const std::string& f = d.fromName;
    const std::string& t = d.towardsName;
    const bool oneWay = d.D == "1";
    const bool extent = d.extentUsed > 0;
    auto fill = [](const std::string& tpl, const std::string& a1, const std::string& a2,
                   const std::string& a3,
                   const std::string& a4) { return gps::FillTemplate(tpl, a1, a2, a3, a4); };
    const int display = extent ? (oneWay ? 85 : 86) : (oneWay ? 87 : 88);
    const int spoken = extent ? (oneWay ? 21 : 22) : (oneWay ? 23 : 24);
    const std::string four = extent ? s + (oneWay ? " -> " : " und ") + p : p;
    const std::string spokenFour = extent ? s + (oneWay ? " nach " : " und ") + p : p;
    MessageTexts out;
    // The area form passes only the road text and the event text.
    if (d.areaForm) {
        out.display = fill(language.messages(84), r, e, "", "");
        out.spoken = fill(language.speakMessages(20), r, e, "", "");
    } else if (d.urban) {
        const std::string arrow = oneWay ? " -> " : " <-> ";
        const std::string spokenWay = oneWay ? (extent ? " von " : " von ") : " zwischen ";
        const std::string spokenTo = oneWay ? (extent ? " Richtung " : " nach ") : " und ";
        out.display =
            fill(language.messages(display), a + " - " + f + arrow + t + "\r\n" + r, e, "", four);
        out.spoken = fill(language.speakMessages(spoken),
                          a + spokenWay + f + spokenTo + t + ". " + r, e, "", spokenFour);
    } else {
        // Outside towns, a known area is written on its own line in front of the road.
        const std::string rPrime = a.empty() ? r : a + "\r" + r;
        const std::string arrow = oneWay ? " -> " : " <-> ";
        const std::string spokenTo = oneWay ? " Richtung " : " und ";
        out.display = fill(language.messages(display), rPrime, e, f + arrow + t + " ", four);
        out.spoken = fill(language.speakMessages(spoken), rPrime, e,
                          " zwischen " + f + spokenTo + t + " ", spokenFour);
    }
    return out;
}

// Returns the text to show for an announcement. It is empty for a repeat within the same second,
// for a location not in the table, and for a message that is not announced.
std::string storeTrafficMessage(poi::Meldungen& list, TmcDatabase& db, const TmcMessage& m,
                                const TrafficEnvironment& env) {
    const poi::DateTime nowSecond = floor<seconds>(env.now);
    // Step 3: the message's slot. A new message takes a new entry while the list has room for
    // traffic, else the last entry; a message already listed keeps its entry.
    const auto event = db.event(m.event);
    // The update class comes from the event's C column and is 0 for an unknown event. Together
    // with the location code, kept in RadiusKm, and the direction, it identifies an existing
    // entry.
    const int updateClass = event ? toInt(event->C) : 0;
    int slot = 0;
    // List indexes start at 1, so slot 0 means that no entry matched.
    for (int i = 1; i <= list.count(); ++i) {
        const poi::Meldung& e = list[i];
        if (e.isTraffic() && static_cast<int>(e.RadiusKm) == m.location &&
            e.Direction == m.direction && e.WarnAngle == updateClass) {
            slot = i;
            break;
        }
    }
    const bool existing = slot != 0;
    poi::Meldung entry = existing ? list[slot] : poi::kBlankMeldung;
    if (existing) {
        // A multi-group message from a station other than the stored one clears the repeat
        // counters of groups 1 to 6.
        if (!m.singleGroup && m.station != entry.SenderPI)
            for (int i = 1; i < kGroupSlots; ++i)
                entry.GroupRepeat[static_cast<std::size_t>(i)] = 0;
        // A station repeats its messages several times a second; the completing call of a
        // multi-group message is no repetition and always goes through.
        const bool completes = !m.singleGroup && m.complete && !entry.Voice;
        // Repeats within the same whole second are dropped: calls at 12.1 s and 12.9 s store the
        // message only once.
        if (floor<seconds>(entry.LastSeen) == nowSecond && !completes) return {};
    }
    if (!m.singleGroup) {
        // The first call of a multi-group message only creates the entry. The free-format groups
        // are stored once the message is complete, which Voice then records, and CategoryRow holds
        // the group count minus one.
        if (!existing) {
            entry.CategoryRow = 6;
        } else if (m.complete && !m.freeFormat.empty()) {
            entry.GroupData = groupDataText(m.freeFormat);
            entry.Voice = true;
            entry.CategoryRow = static_cast<std::uint8_t>(m.freeFormat.size() - 1);
        }
        entry.ContinuityIndex = static_cast<std::uint8_t>(m.duration);
    }

    // Hands decodeMessage what the entry held before this call, so the labels of a completed
    // message are read back from the saved bits.
    StoredMessage stored;
    stored.exists = existing;
    stored.complete = entry.Voice;
    stored.extent = entry.Extent;
    stored.groupData = entry.GroupData;
    stored.eventText = entry.SpokenName;
    const DecodedMessage d = decodeMessage(db, m, stored, env.clock);
    // Step 7: without a known primary location the message is not stored.
    if (!d.located) return {};

    // Step 12: positions and distance.
    double latitude = 0, longitude = 0, latitude2 = 0, longitude2 = 0, distance = 0;
    // Without a vehicle position or a primary position, the distance stays 0. Unless the message
    // is extremely urgent, it is then marked as announced and never spoken.
    if (env.vehicle.known() && d.latE5 != 0) {
        latitude = d.latE5 / 100000.0;
        longitude = d.lonE5 / 100000.0;
        distance = gps::GreatCircleKm(env.vehicle.latDeg, env.vehicle.lonDeg, latitude, longitude);
        if (d.lat2E5 != 0) {
            latitude2 = d.lat2E5 / 100000.0;
            longitude2 = d.lon2E5 / 100000.0;
            // The nearer of the two locations counts, rounded to whole kilometres.
            distance = std::min(distance, gps::GreatCircleKm(env.vehicle.latDeg, env.vehicle.lonDeg,
                                                             latitude2, longitude2));
        }
        distance = std::round(distance);
    } else if (d.U != "X") {
        entry.Announced = 1;
    }
    // A30 locations, and A70 locations closer than 150 km, are stored without a position and with
    // distance 0.
    if (d.typeCode == "A30" || (d.typeCode == "A70" && distance < 150)) {
        latitude = longitude = distance = 0;
    }

    // Step 14: a silent update.
    std::string eventText = d.eventText;
    // A silent update to an entry that is already silent keeps the old text. The first silent
    // update appends the old text in brackets, cut to 25 characters plus ".." when it has 26 or
    // more, and allows the message to be announced again.
    if (d.N == "S") {
        if (entry.Silent) {
            eventText = entry.SpokenName;
        } else if (!entry.SpokenName.empty()) {
            const std::string& old = entry.SpokenName;
            eventText += old.size() >= 26 ? " [" + old.substr(0, 25) + "..]" : " [" + old + "]";
            entry.Announced = 0;
        }
        entry.Silent = true;
    } else {
        entry.Silent = false;
    }

    // Steps 15 and 16: texts and storing.
    const core::LanguageTable& language = env.language ? *env.language : core::language();
    const MessageTexts texts = composeTexts(d, eventText, language);
    const poi::DateTime localRds = env.clock.local();
    // MessageTime changes only when the event text changes, so repeats keep the time the text was
    // first seen.
    if (eventText != entry.SpokenName) entry.MessageTime = localRds;
    std::string display = texts.display;
    // Each line-break mark becomes CR LF, and the search resumes after the two characters just
    // inserted.
    for (std::size_t at = display.find(kLineBreakMark); at != std::string::npos;
         at = display.find(kLineBreakMark, at + 2))
        display.replace(at, 1, "\r\n");
    entry.RadiusKm = m.location;
    entry.Direction = static_cast<std::uint8_t>(m.direction);
    entry.Extent = static_cast<std::uint8_t>(m.extent);
    entry.LastSeen = nowSecond;
    entry.ReceivedAt = env.now;
    entry.Expires = *d.expiry;
    entry.DurationText = d.durationText;
    entry.DisplayText = display;
    entry.DistanceKm = distance;
    entry.Latitude = latitude;
    entry.Longitude = longitude;
    entry.Latitude2 = latitude2;
    entry.Longitude2 = longitude2;
    entry.ExtentPoints = d.extentPoints;
    entry.WarnTime = static_cast<std::uint8_t>(d.durationCode);
    entry.SpeedCode = d.diversion ? 1 : 0;
    entry.DiversionText = d.diversionText;
    entry.Code = static_cast<std::int16_t>(m.event);
    entry.WarnAngle = static_cast<std::uint8_t>(updateClass);
    entry.SpokenName = eventText;
    entry.SayText = static_cast<std::uint8_t>(d.D == "1" ? 1 : 2);
    entry.Nature = d.N;
    entry.DurationType = d.T;
    entry.Urgency = d.U;
    entry.SenderPI = m.station;
    entry.TableName = d.tableName;
    // Step 17: the picture.
    entry.PictureName = pictureName(eventText, d.U);

    // Step 18: the announcement, once, when the message lies near.
    std::string result;
    // Announces only while the entry is not yet announced and lies within the set distance. With
    // miles on, 80 km is shown as 50.
    if (entry.Announced == 0 && env.announceKm > distance) {
        const long shown = env.miles ? std::lround(distance * 0.621) : std::lround(distance);
        const std::string unit = language.speakMessages(env.miles ? 18 : 19);
        const std::string distanceText = std::to_string(shown) + " " + unit;
        result = entry.DisplayText + " (" + distanceText + ")";
        // With speech off, the text is still returned for display and the entry is marked
        // announced. With speech on, a multi-group message waits until Voice shows it is complete.
        if (!env.speech) {
            entry.Announced = 1;
        } else if (m.singleGroup || entry.Voice) {
            entry.Announced = 1;
            std::string spoken;
            // One pass from left to right: a replacement is never searched again.
            const std::string& text = texts.spoken;
            const std::string as = " " + language.speakMessages(30) + " ";
            // " AS " is replaced by language text 30 framed by spaces, and " - " by " . ".
            for (std::size_t i = 0; i < text.size();) {
                if (text.compare(i, 4, " AS ") == 0) {
                    spoken += as;
                    i += 4;
                } else if (text.compare(i, 3, " - ") == 0) {
                    spoken += " . ";
                    i += 3;
                } else {
                    spoken += text[i++];
                }
            }
            poi::updateGeometry(entry, env.vehicle);
            // RelAngle, read after updateGeometry, selects phrase 26 when it is 24 or less and
            // phrase 27 otherwise.
            spoken += gps::FillTemplate(language.speakMessages(entry.RelAngle <= 24 ? 26 : 27),
                                        distanceText);
            // A text containing "Achtung" is announced with kind 205, any other with 105.
            if (env.announce) env.announce(spoken, contains(spoken, "Achtung") ? 205 : 105);
            if (env.playTrafficSound) env.playTrafficSound();
        }
    }
    // Step 19: a silent message goes soon.
    if (entry.Silent) entry.Expires = localRds + minutes(8);

    // A matched entry is replaced in place. A new entry is appended while the list holds fewer
    // than 180 entries, and otherwise overwrites the last one; an append that returns index 0
    // stores nothing.
    if (existing) {
        list[slot] = std::move(entry);
    } else if (list.count() < kTrafficSlots) {
        const int i = list.append();
        if (i != 0) list[i] = std::move(entry);
    } else {
        list[list.count()] = std::move(entry);
    }
    return result;
}

namespace {

// Plays nothing when the settings file is absent or its Traffic/Sound key is empty. Otherwise the
// expanded path is played without waiting.
void playTrafficSound() {
    const std::string settings = poi::poiSettingsPath();
    std::error_code ec;
    if (!std::filesystem::exists(settings, ec)) return;
    const std::string sound = core::IniRead(settings, "Traffic", "Sound", "");
    if (!sound.empty()) platform::playSoundAsync(poi::expandPath(sound));
}

void noteMissingDatabase() {
    // German users get a German hint that names the program; every other language gets the English
    // text.
    const std::string text =
        core::language().languageName != "german"
            ? "Please install the german-database over the setup."
            : "Bitte installieren sie die Datenbank f\xFCr Verkehrsmeldungen im " +
                  core::app().programName + " Setup.";
    core::Hinweis(text, 0, true, 120);
}

} // namespace

// The database is opened only once. A failure is remembered as Failed and the hint is shown once;
// every later message returns empty without trying the file again.
std::string TMC_Daten(const TmcMessage& m) {
    TmcDatabaseHolder& holder = tmcDatabase();
    if (holder.state == TmcDbState::NotOpened) {
        const bool ok = holder.db.open(poi::trafficDatabasePath());
        holder.state = ok ? TmcDbState::Open : TmcDbState::Failed;
        if (!ok) {
            noteMissingDatabase();
            tmcWindowCaption() = "Bitte installieren sie die TMC-Datenbank.";
        }
    }
    if (holder.state != TmcDbState::Open) return {};
    const auto& set = core::settings();
    TrafficEnvironment env;
    env.now = core::clock().now();
    const TmcStations& st = tmcStations();
    // Without a station clock, the current time cut to whole seconds, with offset 0, is used.
    env.clock = st.clock ? *st.clock : RdsClock{floor<seconds>(env.now), 0};
    env.vehicle = poi::currentVehicle();
    env.miles = set.checkOn(204);
    env.speech = set.checkOn(225);
    // The announcement distance comes from setting 244 and is 50 km when that is empty or not a
    // number.
    env.announceKm = core::parseDecimal(set.wert(244)).value_or(50);
    env.language = &core::language();
    env.announce = [](const std::string& text, int kind) { core::Hinweis(text, kind, true, 120); };
    env.playTrafficSound = playTrafficSound;
    return storeTrafficMessage(poi::meldungen(), holder.db, m, env);
}

void applyTmcReceiverSetup(const std::string& programIni) {
    const std::string receiver = core::IniRead(programIni, "TMC", "Receiver", "");
    if (receiver == "1" || receiver == "0") core::settings().setCheck(217, receiver == "1");
    const std::string frequency = core::IniRead(programIni, "TMC", "Frequency", "");
    if (const auto mhz = core::parseDecimal(frequency); mhz && *mhz >= 87.5 && *mhz <= 108.0)
        core::settings().setWert(245, frequency);
}

void connectTrafficMessages() {
    TmcMessageSink& sink = tmcMessageSink();
    sink.decode = TMC_Daten;
    sink.listEmpty = [] { return poi::meldungen().empty(); };
    sink.sort = [] { poi::TMC_sortieren(poi::meldungen(), poi::storedSortMode()); };
    // Returns after the first removal, so each call removes at most one expired traffic entry.
    sink.removeExpired = [](sys_seconds localRds) {
        poi::Meldungen& list = poi::meldungen();
        for (int i = 1; i <= list.count(); ++i) {
            const poi::Meldung& e = list[i];
            if (e.isTraffic() && e.Expires < localRds) {
                list.remove(i);
                return;
            }
        }
    };
}

} // namespace ortavis::tmc

// The tests' lookups in the program's tables of designs (the catalogue's tables, the editors',
// ledgers' and calculators' designs), which the program itself walks in order and never
// searches by these keys.
#pragma once

#include <QString>
#include <algorithm>

#include "data/catalogue.h"

namespace tally::testsupport {

// The first entry of `list` whose `member` equals `key`, or nullptr.
template <typename List, typename Member>
auto findBy(const List& list, Member member, const QString& key) -> decltype(&*list.begin()) {
    const auto it = std::ranges::find(list, key, member);
    return it == list.end() ? nullptr : &*it;
}

// The catalogue's table of that name, matched exactly (the names differ in case from one
// table to the next), or nullptr.
inline const data::FormTable* tableByName(const QString& table) {
    return findBy(data::catalogue(), &data::FormTable::table, table);
}

}  // namespace tally::testsupport

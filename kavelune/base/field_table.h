// kavelune/base/field_table.h: a record described as a table of its keys, in declared order,
// for readers and writers that walk the record key by key (the table form) or by position
// (the array form).
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kavelune {

template <typename R, typename T>
struct Field {
  std::string_view key;
  T R::*member;
  bool required = false;          // a missing key fails the read
  bool omit_when_absent = false;  // a writer leaves the key out when the optional is empty
};

template <typename R, typename T>
constexpr Field<R, T> field(std::string_view key, T R::*member) {
  return {key, member, false, false};
}
template <typename R, typename T>
constexpr Field<R, T> required_field(std::string_view key, T R::*member) {
  return {key, member, true, false};
}
template <typename R, typename T>
constexpr Field<R, T> omittable_field(std::string_view key, T R::*member) {
  return {key, member, false, true};
}

// A field whose value a function of its own reads, in place of the one its member's type picks:
// for a member whose type alone does not say what it may hold (a name that must carry no path
// separator). `read` is whatever the reader that walks the table calls with the value and the
// member.
template <typename R, typename T, typename Read>
struct CheckedField : Field<R, T> {
  Read read;
};

template <typename R, typename T, typename Read>
constexpr CheckedField<R, T, Read> checked_field(std::string_view key, T R::*member, Read read, bool required = false) {
  return {{key, member, required, false}, read};
}

// `fields` is a std::tuple of Field; `f(index, field)` is called for each, in order.
template <typename Fields, typename F>
constexpr void for_each_field(const Fields& fields, F&& f) {
  std::apply(
      [&](const auto&... each) {
        std::size_t index = 0;
        (f(index++, each), ...);
      },
      fields);
}

template <typename Fields>
constexpr std::size_t field_count(const Fields&) {
  return std::tuple_size_v<Fields>;
}

// The type of the member a field fills.
template <typename R, typename FieldT>
using MemberType = std::remove_cvref_t<decltype(std::declval<R&>().*(std::declval<FieldT>().member))>;

}  // namespace kavelune

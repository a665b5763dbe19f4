// kavelune/config/config_fields_p.h: the helpers that build the field tables; only the
// config_fields_*.cpp files include it.
#pragma once

#include <type_traits>

#include "kavelune/config/config_fields.h"

namespace kavelune::config::fields {

template <typename M>
struct MemberOf;
template <typename R, typename T>
struct MemberOf<T R::*> {
  using Record = R;
  using Type = T;
};

inline FieldRef to_ref(bool& v) { return &v; }
inline FieldRef to_ref(uint64_t& v) { return &v; }
inline FieldRef to_ref(uint32_t& v) { return &v; }
inline FieldRef to_ref(int32_t& v) { return &v; }
inline FieldRef to_ref(float& v) { return &v; }
inline FieldRef to_ref(double& v) { return &v; }
inline FieldRef to_ref(std::string& v) { return &v; }
inline FieldRef to_ref(StringList& v) { return &v; }
inline FieldRef to_ref(std::optional<std::string>& v) { return &v; }
inline FieldRef to_ref(StringMap& v) { return &v; }
inline FieldRef to_ref(StringListMap& v) { return &v; }
inline FieldRef to_ref(std::vector<KeptValue>& v) { return &v; }

template <typename E>
  requires std::is_enum_v<E>
FieldRef to_ref(E& v) {
  static_assert(std::is_same_v<std::underlying_type_t<E>, uint8_t>);
  // Reading and writing the tag through its one-byte representation.
  return EnumRef{enum_names<E>(), reinterpret_cast<uint8_t*>(&v)};
}

template <typename R>
const RecordListOps& list_ops() {
  static const RecordListOps ops{
      [](const void* list) { return static_cast<const std::vector<R>*>(list)->size(); },
      [](void* list, std::size_t i) -> void* { return &(*static_cast<std::vector<R>*>(list))[i]; },
      [](void* list) -> void* { return &static_cast<std::vector<R>*>(list)->emplace_back(); },
      [](void* list) { static_cast<std::vector<R>*>(list)->clear(); },
  };
  return ops;
}

template <typename R>
  requires std::is_class_v<R>
FieldRef to_ref(std::vector<R>& v) {
  return RecordListRef{&record_desc<R>(), &v, &list_ops<R>()};
}

template <typename R>
  requires std::is_class_v<R>
FieldRef to_ref(R& v) {
  return RecordRef{&record_desc<R>(), &v};
}

template <auto M>
FieldRef member_ref(void* record) {
  using Record = typename MemberOf<decltype(M)>::Record;
  return to_ref(static_cast<Record*>(record)->*M);
}

template <typename T>
constexpr FieldKind kind_of() {
  if constexpr (std::is_same_v<T, bool>) return FieldKind::boolean;
  else if constexpr (std::is_same_v<T, uint64_t>) return FieldKind::usize;
  else if constexpr (std::is_same_v<T, uint32_t>) return FieldKind::u32;
  else if constexpr (std::is_same_v<T, int32_t>) return FieldKind::i32;
  else if constexpr (std::is_same_v<T, float>) return FieldKind::f32;
  else if constexpr (std::is_same_v<T, double>) return FieldKind::f64;
  else if constexpr (std::is_same_v<T, std::string>) return FieldKind::string;
  else if constexpr (std::is_same_v<T, StringList>) return FieldKind::string_list;
  else if constexpr (std::is_same_v<T, std::optional<std::string>>) return FieldKind::optional_string;
  else if constexpr (std::is_enum_v<T>) return FieldKind::enumeration;
  else if constexpr (std::is_same_v<T, StringMap>) return FieldKind::string_map;
  else if constexpr (std::is_same_v<T, StringListMap>) return FieldKind::string_list_map;
  else if constexpr (std::is_same_v<T, std::vector<KeptValue>>) return FieldKind::kept_values;
  else if constexpr (requires(T t) { t.begin(); }) return FieldKind::record_list;
  else return FieldKind::record;
}

// A field whose key reads with the reader its type implies (an unsigned 64-bit field as a
// count, "usize").
template <auto M>
FieldDesc field(std::string_view key, Fallback fallback = {}) {
  using T = typename MemberOf<decltype(M)>::Type;
  constexpr FieldKind kind = kind_of<T>();
  return FieldDesc{key, kind, &member_ref<M>, fallback, kind == FieldKind::kept_values};
}

// An unsigned 64-bit field read as "u64" rather than as a count.
template <auto M>
FieldDesc u64_field(std::string_view key, Fallback fallback = {}) {
  static_assert(std::is_same_v<typename MemberOf<decltype(M)>::Type, uint64_t>);
  FieldDesc f = field<M>(key, fallback);
  f.kind = FieldKind::u64;
  return f;
}

template <typename R>
RecordDesc record(std::string_view name, std::span<const FieldDesc> fields) {
  return RecordDesc{name, fields, [](void* r) { *static_cast<R*>(r) = R{}; }};
}

}  // namespace kavelune::config::fields

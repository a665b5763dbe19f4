// kavelune/cmdbar/parser/ast.h: the syntax tree of command-bar texts and its fixed debug rendering,
// which error messages show.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kavelune/cmdbar/value.h"

namespace kavelune::cmdbar {

// An owned node that copies deeply, so that trees keep plain value semantics.
template <typename T>
class Box {
 public:
  Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& other) : ptr_(std::make_unique<T>(*other.ptr_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) ptr_ = std::make_unique<T>(*other.ptr_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }

 private:
  std::unique_ptr<T> ptr_;
};

struct Expr;
struct CommandPhrase;
struct NamedExpr;

// Key and value pairs in source order; keys may repeat.
using Modifiers = std::vector<std::pair<std::string, CmdValue>>;

struct StrPart {
  enum class Kind : uint8_t { Text, Interp };
  Kind kind = Kind::Text;
  std::string text;          // Text
  std::vector<Expr> interp;  // Interp: exactly one expression
};

struct StringLit {
  std::vector<StrPart> parts;
};
struct NumberLit {
  double value = 0;
  std::string raw;  // as written; what evaluation prints
};
struct IdentExpr {
  std::string name;
};
struct CallExpr {
  std::string name;  // a namespaced name keeps its dot
  std::vector<Expr> args;
  std::vector<NamedExpr> named;
};
struct ObjectExpr {
  Modifiers pairs;
};
struct CommandExpr {
  Box<CommandPhrase> phrase;
};

struct Expr {
  std::variant<StringLit, NumberLit, IdentExpr, CallExpr, ObjectExpr, CommandExpr> node;
};

struct NamedExpr {
  std::string name;
  Expr value;
};

struct CommandPhrase {
  Expr display;
  std::vector<Expr> actions;
  Modifiers modifiers;
};

struct PlainProgram {
  std::string text;
};
struct TemplateProgram {
  StringLit body;
};
struct CommandProgram {
  CommandPhrase phrase;
};
struct ArrayProgram {
  std::string group;
  std::vector<Expr> elements;  // StringLit or CommandExpr
  Modifiers modifiers;
};

using Program = std::variant<PlainProgram, TemplateProgram, CommandProgram, ArrayProgram>;

Expr text_expr(std::string text);

// `StringLit([Text("ab"), Interp(Ident("x"))])`, `Number { value: 2.0, raw: "2" }`, ...
std::string debug_expr(const Expr& expr);
std::string debug_phrase(const CommandPhrase& phrase);
std::string debug_modifiers(const Modifiers& modifiers);

}  // namespace kavelune::cmdbar

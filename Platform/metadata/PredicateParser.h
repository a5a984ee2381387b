#pragma once

#include "Platform/metadata/Predicate.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Reads the predicate language:
//   expression := and ( "||" and )*          ("OR" also joins)
//   and        := unary ( "&&" unary )*      ("AND" also joins)
//   unary      := "!" unary | "(" expression ")" | attribute operator literal   ("NOT" too)
//   operator   := "==" | "=" | "!=" | "<>" | "<" | "<=" | ">" | ">=" | "like",
//                 each optionally followed by [c], [d] or [cd]
//   literal    := a single- or double-quoted string (escapes \\ \" \') | a decimal number
// Anything else, an empty text included, is refused with a description of the first fault.
class PredicateParser {
public:
    explicit PredicateParser(std::string_view text)
        : text_(text)
    {
    }

    std::optional<PredicateNode> parse(std::string* error);

private:
    enum class TokenKind {
        end,
        identifier,
        string,
        number,
        op,
        andOp,
        orOp,
        notOp,
        open,
        close,
        invalid
    };
    struct Token {
        TokenKind kind = TokenKind::end;
        std::string text; // identifier name, string value, operator spelling
        double number = 0;
        std::size_t position = 0;
    };

    Token next();
    void advance() { current_ = next(); }
    std::optional<PredicateNode> parseOr();
    std::optional<PredicateNode> parseAnd();
    std::optional<PredicateNode> parseUnary();
    std::optional<PredicateNode> parseComparison();
    bool fail(std::string message);
    void skipBlanks();

    std::string_view text_;
    std::size_t position_ = 0;
    Token current_;
    std::string error_;
    int depth_ = 0;
};

} // namespace platform

/*
 * Parses predicate text by recursive descent into a tree of `PredicateNode`. `next` cuts one token
 * at `position_`, `advance` moves to it, and the parse methods decide by `current_` alone, each
 * leaving it on the first token it did not use. Precedence follows from the calls: `parseOr` calls
 * `parseAnd`, which calls `parseUnary`, so "!" binds tightest and "||" loosest. A failure is
 * recorded once by `fail` and passed up as an empty optional. Each comparison is prepared as soon
 * as it is read, so the finished tree can be evaluated directly.
 */
#include "Platform/metadata/PredicateParser.h"

#include <cctype>
#include <charconv>

namespace platform {

namespace {
    // Counted in `parseUnary`, through which each "!" and each "(" passes. Counting from zero, 199
    // parentheses around a comparison reach depth 200 and are accepted; one more is refused. Long
    // chains of "&&" or "||" are loops and add no depth.
    constexpr int maximumDepth = 200; // deeper nesting is refused rather than risking the stack

    bool isIdentifierStart(char c)
    {
        // The cast matters here and below: the character functions are undefined for negative
        // values, which bytes of non-ASCII text have where `char` is signed.
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
    }
    bool isIdentifierPart(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    }
    bool equalsIgnoringCase(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(a[i]))
                != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        }
        return true;
    }
}

// Keeps the first message only, which lies closest to the cause. The offset is that of the current
// token, in bytes from the start of the text.
bool PredicateParser::fail(std::string message)
{
    if (error_.empty())
        error_ = std::move(message) + " at offset " + std::to_string(current_.position);
    return false;
}

void PredicateParser::skipBlanks()
{
    while (position_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[position_])))
        ++position_;
}

// Returns the token at `position_` and moves past it. Invalid tokens carry their message in `text`
// and move to the end of the text, so nothing after them is read.
PredicateParser::Token PredicateParser::next()
{
    skipBlanks();
    Token token;
    token.position = position_;
    // At the end of the text the token goes back as constructed, with only its position set.
    if (position_ >= text_.size())
        return token;
    const char c = text_[position_];
    const auto rest = text_.substr(position_);
    auto symbol = [&](TokenKind kind, std::size_t length) {
        token.kind = kind;
        token.text = std::string(rest.substr(0, length));
        position_ += length;
        return token;
    };
    if (rest.starts_with("&&"))
        return symbol(TokenKind::andOp, 2);
    if (rest.starts_with("||"))
        return symbol(TokenKind::orOp, 2);
    // Two-character spellings are tried before single ones; otherwise "<=" would be read as "<"
    // followed by "=", and "!=" as a negation.
    for (std::string_view spelling : { "==", "!=", "<>", "<=", ">=", "=<", "=>" }) {
        if (rest.starts_with(spelling))
            return symbol(TokenKind::op, 2);
    }
    if (c == '<' || c == '>' || c == '=')
        return symbol(TokenKind::op, 1);
    if (c == '!')
        return symbol(TokenKind::notOp, 1);
    if (c == '(')
        return symbol(TokenKind::open, 1);
    if (c == ')')
        return symbol(TokenKind::close, 1);
    // Either quote may open a string and the same one must close it, so the other can stand inside
    // unescaped: "it's" needs no backslash.
    if (c == '"' || c == '\'') {
        std::size_t i = position_ + 1;
        std::string value;
        while (i < text_.size() && text_[i] != c) {
            if (text_[i] == '\\') {
                // A backslash as the last character has nothing to escape; leaving the loop
                // reports the string as unterminated.
                if (i + 1 >= text_.size())
                    break;
                const char escaped = text_[i + 1];
                // Only a backslash and the two quotes can be escaped. Others, such as \n, are
                // refused rather than taken literally.
                if (escaped != '\\' && escaped != '"' && escaped != '\'') {
                    token.kind = TokenKind::invalid;
                    token.text = "unknown escape in a string";
                    position_ = text_.size();
                    return token;
                }
                value.push_back(escaped);
                i += 2;
                continue;
            }
            value.push_back(text_[i++]);
        }
        if (i >= text_.size()) {
            token.kind = TokenKind::invalid;
            token.text = "unterminated string";
            position_ = text_.size();
            return token;
        }
        token.kind = TokenKind::string;
        token.text = std::move(value);
        position_ = i + 1;
        return token;
    }
    // The scan is loose and merely finds where the number ends; `from_chars` then judges it.
    // "1.2.3" is taken whole, but conversion stops at the second dot, so it is malformed.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
        std::size_t i = position_;
        if (text_[i] == '-' || text_[i] == '+')
            ++i;
        const std::size_t digitsStart = i;
        while (i < text_.size()
            && (std::isdigit(static_cast<unsigned char>(text_[i])) || text_[i] == '.'))
            ++i;
        if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
            ++i;
            if (i < text_.size() && (text_[i] == '-' || text_[i] == '+'))
                ++i;
            while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i])))
                ++i;
        }
        // `from_chars` accepts a leading minus but no plus, so a plus is stepped over: "+1.5e3" is
        // converted from "1.5e3" and gives 1500.
        const char* begin = text_.data() + (text_[position_] == '+' ? position_ + 1 : position_);
        const char* end = text_.data() + i;
        double value = 0;
        const auto [stop, status] = std::from_chars(begin, end, value);
        // Refuses a sign without digits, a value outside the range of a double ("1e999"), a number
        // not used up by the conversion, and one that runs into a word ("10MB").
        if (i == digitsStart || status != std::errc() || stop != end
            || (i < text_.size() && isIdentifierPart(text_[i]))) {
            token.kind = TokenKind::invalid;
            token.text = "malformed number";
            position_ = text_.size();
            return token;
        }
        token.kind = TokenKind::number;
        token.number = value;
        token.text = std::string(text_.substr(position_, i - position_));
        position_ = i;
        return token;
    }
    if (isIdentifierStart(c)) {
        std::size_t i = position_;
        while (i < text_.size() && isIdentifierPart(text_[i]))
            ++i;
        // The whole word is compared, so "order" is an identifier although it starts with "or".
        // The keywords are reserved in any case of letters and cannot serve as attribute names.
        const std::string_view word = text_.substr(position_, i - position_);
        position_ = i;
        token.text = std::string(word);
        if (equalsIgnoringCase(word, "like"))
            token.kind = TokenKind::op;
        else if (equalsIgnoringCase(word, "and"))
            token.kind = TokenKind::andOp;
        else if (equalsIgnoringCase(word, "or"))
            token.kind = TokenKind::orOp;
        else if (equalsIgnoringCase(word, "not"))
            token.kind = TokenKind::notOp;
        else
            token.kind = TokenKind::identifier;
        return token;
    }
    token.kind = TokenKind::invalid;
    token.text = "unexpected character";
    position_ = text_.size();
    return token;
}

// The first `advance` loads the token that the parse methods expect in `current_`. `error` is
// written only on failure and left alone on success.
std::optional<PredicateNode> PredicateParser::parse(std::string* error)
{
    position_ = 0;
    error_.clear();
    advance();
    std::optional<PredicateNode> root;
    if (current_.kind == TokenKind::end)
        fail("empty predicate");
    else
        root = parseOr();
    // The grammar stops quietly at a token it cannot use, so leftovers are caught here: in `a == 1
    // b == 2` the second name remains after a complete comparison.
    if (root && current_.kind != TokenKind::end) {
        fail("unexpected text after the predicate");
        root.reset();
    }
    if (!root && error)
        *error = error_;
    return root;
}

// Gives `a || b && c` a disjunction of `a` and the conjunction of `b` and `c`, since each operand
// is a whole `parseAnd`.
std::optional<PredicateNode> PredicateParser::parseOr()
{
    auto first = parseAnd();
    if (!first)
        return std::nullopt;
    // A single operand is handed up unwrapped, so a disjunction node has at least two children.
    if (current_.kind != TokenKind::orOp)
        return first;
    PredicateNode node;
    node.kind = PredicateNode::Kind::disjunction;
    node.children.push_back(std::move(*first));
    // Operands of a chain are gathered side by side: `a || b || c` is one node with three
    // children, in the order written, which is also the order of evaluation.
    while (current_.kind == TokenKind::orOp) {
        advance();
        auto more = parseAnd();
        if (!more)
            return std::nullopt;
        node.children.push_back(std::move(*more));
    }
    return node;
}

// Built like `parseOr`, one level tighter: its operands are comparisons, negations or groups in
// parentheses, and a lone one again passes through without a node.
std::optional<PredicateNode> PredicateParser::parseAnd()
{
    auto first = parseUnary();
    if (!first)
        return std::nullopt;
    if (current_.kind != TokenKind::andOp)
        return first;
    PredicateNode node;
    node.kind = PredicateNode::Kind::conjunction;
    node.children.push_back(std::move(*first));
    while (current_.kind == TokenKind::andOp) {
        advance();
        auto more = parseUnary();
        if (!more)
            return std::nullopt;
        node.children.push_back(std::move(*more));
    }
    return node;
}

std::optional<PredicateNode> PredicateParser::parseUnary()
{
    if (++depth_ > maximumDepth) {
        fail("predicate nested too deeply");
        return std::nullopt;
    }
    // Gives the level back on each way out below, failures included, so groups standing side by
    // side do not add up.
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave { depth_ };

    if (current_.kind == TokenKind::notOp) {
        advance();
        // The operand is one unary term, so `!a == 1 && b == 2` negates only the first comparison.
        // The recursion also allows "!!", which nests two negations.
        auto operand = parseUnary();
        if (!operand)
            return std::nullopt;
        PredicateNode node;
        node.kind = PredicateNode::Kind::negation;
        node.children.push_back(std::move(*operand));
        return node;
    }
    if (current_.kind == TokenKind::open) {
        advance();
        // Parentheses start again at the loosest level and leave no node of their own; they show
        // only in the shape of the tree.
        auto inner = parseOr();
        if (!inner)
            return std::nullopt;
        if (current_.kind != TokenKind::close) {
            fail("missing closing parenthesis");
            return std::nullopt;
        }
        advance();
        return inner;
    }
    return parseComparison();
}

// Reads attribute, operator, optional bracketed options and literal, in that order. The literal
// must be on the right; `5 < size` fails for want of an attribute name.
std::optional<PredicateNode> PredicateParser::parseComparison()
{
    // An invalid token's `text` is already the message, and passing it on says more than that a
    // name was expected.
    if (current_.kind == TokenKind::invalid) {
        fail(current_.text);
        return std::nullopt;
    }
    if (current_.kind != TokenKind::identifier) {
        fail("expected an attribute name");
        return std::nullopt;
    }
    PredicateNode node;
    Comparison& comparison = node.comparison;
    comparison.attribute = current_.text;
    comparison.attributeId = attributeIdForName(comparison.attribute);
    advance();
    if (current_.kind != TokenKind::op) {
        fail(current_.kind == TokenKind::invalid ? current_.text : "expected an operator");
        return std::nullopt;
    }
    // Refers into `current_`, so it holds the operator only until the next `advance`. The last
    // branch can take "like" without a test because the other operator spellings are used up above
    // it, whatever case "like" was written in.
    const std::string& op = current_.text;
    if (op == "==" || op == "=")
        comparison.op = ComparisonOperator::equal;
    else if (op == "!=" || op == "<>")
        comparison.op = ComparisonOperator::notEqual;
    else if (op == "<")
        comparison.op = ComparisonOperator::less;
    else if (op == "<=" || op == "=<")
        comparison.op = ComparisonOperator::lessOrEqual;
    else if (op == ">")
        comparison.op = ComparisonOperator::greater;
    else if (op == ">=" || op == "=>")
        comparison.op = ComparisonOperator::greaterOrEqual;
    else
        comparison.op = ComparisonOperator::like;
    // Options follow the operator directly: like[cd], ==[c].
    if (position_ < text_.size() && text_[position_] == '[') {
        // The bracket is read from the raw text before `advance`, because `next` knows no "["
        // token. So `like[c]` works, while `like [c]` fails as an unexpected character. A missing
        // "]" leaves `letters` empty and is refused with the unknown ones.
        const std::size_t close = text_.find(']', position_);
        const std::string_view letters = close == std::string_view::npos
            ? std::string_view()
            : text_.substr(position_ + 1, close - position_ - 1);
        const bool valid = letters == "c" || letters == "d" || letters == "cd" || letters == "dc";
        if (!valid) {
            // Moved so that the reported offset is that of the bracket and not of the operator
            // before it.
            current_.position = position_;
            fail("unknown comparison options");
            return std::nullopt;
        }
        comparison.options.caseInsensitive = letters.find('c') != std::string_view::npos;
        comparison.options.diacriticInsensitive = letters.find('d') != std::string_view::npos;
        position_ = close + 1;
    }
    advance();
    if (current_.kind == TokenKind::string) {
        comparison.literal = current_.text;
    } else if (current_.kind == TokenKind::number) {
        if (comparison.op == ComparisonOperator::like) {
            fail("like needs a string");
            return std::nullopt;
        }
        comparison.literal = current_.number;
    } else {
        fail(current_.kind == TokenKind::invalid ? current_.text : "expected a string or number");
        return std::nullopt;
    }
    advance();
    // Comes last because it derives the folded literal and patterns from the fields filled in
    // above; setting options or the operator afterwards would leave them stale.
    comparison.prepare();
    node.kind = PredicateNode::Kind::comparison;
    return node;
}

} // namespace platform

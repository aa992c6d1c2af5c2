// The item finder of the corpus test: where function items stand in a file.
#include "corpus_function_finder.h"

#include <algorithm>
#include <string_view>

#include "bridge/symbol_store.h"
#include "syntax/reserved_words.h"

namespace tavrin::testing {

namespace {

using Trees = std::vector<TokenTree>;

const Ident* ident_at(const Trees& t, size_t i) {
  return i < t.size() ? std::get_if<Ident>(&t[i]) : nullptr;
}

bool is_word(const Trees& t, size_t i, std::string_view word) {
  const Ident* id = ident_at(t, i);
  return id && !id->is_raw && std::string_view(symbols::text(id->sym)) == word;
}

const Punct* punct_at(const Trees& t, size_t i) {
  return i < t.size() ? std::get_if<Punct>(&t[i]) : nullptr;
}

bool is_punct(const Trees& t, size_t i, char ch) {
  const Punct* p = punct_at(t, i);
  return p && p->ch == ch;
}

bool is_group(const Trees& t, size_t i, Delimiter d) {
  const Group* g = i < t.size() ? std::get_if<Group>(&t[i]) : nullptr;
  return g && g->delimiter == d;
}

bool is_string_literal(const Trees& t, size_t i) {
  const Literal* lit = i < t.size() ? std::get_if<Literal>(&t[i]) : nullptr;
  return lit && (lit->kind == LitKind::Str || lit->kind == LitKind::StrRaw);
}

// The words before `fn` that belong to the item: the qualifiers (with the
// nightly `default` and `safe`), and `pub`.
bool is_item_word(const Trees& t, size_t i) {
  for (std::string_view w : {"const", "async", "unsafe", "extern", "default", "safe", "pub"}) {
    if (is_word(t, i, w)) return true;
  }
  return false;
}

// Is the group at `i` the input of a macro, or an attribute? Such trees are
// not items (or not until the macro has run), so they are not searched.
bool is_macro_input_or_attribute(const Trees& t, size_t i) {
  // `name!(...)`, `path::name! { ... }`; a keyword before `!` is negation.
  if (i >= 2 && is_punct(t, i - 1, '!')) {
    const Ident* name = ident_at(t, i - 2);
    if (name && (name->is_raw || !syntax::reserved_word(symbols::text(name->sym)))) return true;
  }
  // `macro_rules! name { ... }`
  if (i >= 3 && ident_at(t, i - 1) && is_punct(t, i - 2, '!') && is_word(t, i - 3, "macro_rules")) return true;
  // `macro name { ... }`, `macro name(...) { ... }`
  if (i >= 2 && ident_at(t, i - 1) && is_word(t, i - 2, "macro")) return true;
  if (i >= 3 && is_group(t, i - 1, Delimiter::Parenthesis) && ident_at(t, i - 2) && is_word(t, i - 3, "macro")) {
    return true;
  }
  // `#[...]`, `#![...]`
  if (is_group(t, i, Delimiter::Bracket)) {
    if (i >= 1 && is_punct(t, i - 1, '#')) return true;
    if (i >= 2 && is_punct(t, i - 1, '!') && is_punct(t, i - 2, '#')) return true;
  }
  return false;
}

// From the `fn` at `k`, the index of the body: the first brace group at
// this level outside `<...>`. SIZE_MAX for a function without a body,
// t.size() when neither body nor `;` comes.
size_t find_body(const Trees& t, size_t k) {
  int angle = 0;
  for (size_t i = k + 2; i < t.size(); ++i) {
    if (const Punct* p = punct_at(t, i)) {
      if (p->ch == '<') {
        ++angle;
      } else if (p->ch == '>') {
        const Punct* before = punct_at(t, i - 1);
        const bool arrow = before && before->ch == '-' && before->spacing == Spacing::Joint;
        if (!arrow && angle > 0) --angle;
      } else if (p->ch == ';' && angle == 0) {
        return SIZE_MAX;
      }
    } else if (angle == 0 && is_group(t, i, Delimiter::Brace)) {
      return i;
    }
  }
  return t.size();
}

// From the `fn` at `k`, back over the qualifiers, the visibility and the
// outer attributes: the index of the item's first tree.
size_t find_start(const Trees& t, size_t k) {
  size_t s = k;
  while (s > 0) {
    const size_t p = s - 1;
    if (is_item_word(t, p)) {
      s = p;
    } else if (is_string_literal(t, p) && p > 0 && is_word(t, p - 1, "extern")) {
      s = p - 1;
    } else if (is_group(t, p, Delimiter::Parenthesis) && p > 0 && is_word(t, p - 1, "pub")) {
      s = p - 1;
    } else if (is_group(t, p, Delimiter::Bracket) && p > 0 && is_punct(t, p - 1, '#')) {
      s = p - 1;
    } else {
      break;
    }
  }
  return s;
}

class Finder {
 public:
  explicit Finder(const FakeHost& host) : host_(host) {}

  void walk(const Trees& t) {
    for (size_t i = 0; i < t.size(); ++i) {
      if (const Group* g = std::get_if<Group>(&t[i])) {
        if (g->stream && !is_macro_input_or_attribute(t, i)) walk(host_.trees(*g->stream));
        continue;
      }
      if (!is_word(t, i, "fn") || !ident_at(t, i + 1)) continue;
      const size_t body = find_body(t, i);
      if (body == SIZE_MAX) continue;
      if (body == t.size()) {
        out_.unresolved.push_back(host_.range(leading_span(t[i])).lo);
        continue;
      }
      const size_t start = find_start(t, i);
      FoundFunction f;
      f.name = std::string(symbols::text(ident_at(t, i + 1)->sym));
      f.trees.assign(t.begin() + static_cast<std::ptrdiff_t>(start), t.begin() + static_cast<std::ptrdiff_t>(body) + 1);
      f.lo = host_.range(leading_span(t[start])).lo;
      out_.functions.push_back(std::move(f));
    }
  }

  FoundFunctions take() {
    std::stable_sort(out_.functions.begin(), out_.functions.end(),
                     [](const FoundFunction& a, const FoundFunction& b) { return a.lo < b.lo; });
    return std::move(out_);
  }

 private:
  const FakeHost& host_;
  FoundFunctions out_;
};

}  // namespace

FoundFunctions find_function_items(const FakeHost& host, StreamHandle stream) {
  Finder finder(host);
  finder.walk(host.trees(stream));
  return finder.take();
}

}  // namespace tavrin::testing

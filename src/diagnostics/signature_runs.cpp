// Generic parameters, return type and where clause as token runs.
#include "diagnostics/signature_runs.h"

#include "bridge/symbol_store.h"
#include "syntax/reserved_words.h"

namespace tavrin::diagnostics {

using syntax::Cursor;

namespace {

// The nesting of `<` ... `>` over a run of trees. Each `<` opens and each
// `>` closes, whatever its spacing (`>>` closes two), except the `>` of an
// arrow, `->` or `=>`, whose first character is joint to it.
//   fn f<F: Fn(&u8) -> Vec<Vec<u8>>>
//       ^^                ^   ^   ^^^
class AngleBrackets {
 public:
  // Takes in the tree the cursor stands at, before it steps over it.
  void step(const Cursor& c) {
    const Punct* p = c.punct();
    const bool closes = p && p->ch == '>' && !after_arrow_start_;
    if (p && p->ch == '<') {
      ++depth_;
    } else if (closes && depth_ > 0) {
      --depth_;
    }
    after_arrow_start_ = p && (p->ch == '-' || p->ch == '=') && p->spacing == Spacing::Joint;
  }
  size_t depth() const { return depth_; }

 private:
  size_t depth_ = 0;
  bool after_arrow_start_ = false;
};

// A brace group that is a macro's arguments in type position, `m! { ... }`:
// `!` after a name. The `!` of the never type stands after `->`, `&`, a
// keyword (`&mut !`) or a lifetime (`&'a !`), never after a name.
bool at_macro_arguments(const Cursor& c) {
  const TokenTree* bang = c.behind(1);
  const auto* p = bang ? std::get_if<Punct>(bang) : nullptr;
  if (!p || p->ch != '!') return false;
  const TokenTree* before = c.behind(2);
  const auto* name = before ? std::get_if<Ident>(before) : nullptr;
  if (!name) return false;
  if (const TokenTree* quote = c.behind(3)) {
    const auto* q = std::get_if<Punct>(quote);
    if (q && q->ch == '\'' && q->spacing == Spacing::Joint) return false;
  }
  return name->is_raw || !syntax::reserved_word(symbols::text(name->sym));
}

bool ends_run(const Cursor& c, RunEnd end) {
  if (c.at_punct(';')) return true;
  if (end == RunEnd::AtWhereOrBody && c.at_word("where")) return true;
  if (c.at_group(Delimiter::Brace)) return !at_macro_arguments(c);
  const Group* g = c.group();
  return g && g->delimiter == Delimiter::None && g->stream && c.at_last_holding_tree();
}

}  // namespace

//   fn f<'a, T: Into<Vec<u8>>, const N: usize>(x: T)
//       ^
void skip_generic_params(Cursor& c) {
  if (!c.at_punct('<')) return;
  AngleBrackets angles;
  while (!c.at_end()) {
    angles.step(c);
    c.bump();
    if (angles.depth() == 0) return;
  }
}

//   fn f() -> impl Fn() -> u8 where T: Tr<{ N }> { ... }
//             ^                     ^
void skip_signature_run(Cursor& c, RunEnd end) {
  AngleBrackets angles;
  while (!c.at_end()) {
    if (angles.depth() == 0 && ends_run(c, end)) return;
    angles.step(c);
    c.bump();
  }
}

}  // namespace tavrin::diagnostics

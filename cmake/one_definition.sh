#!/bin/sh
# One definition of each function and variable across the project's static libraries. A symbol
# defined strongly (T, D, B, R) in one object and defined again in another object, weakly (W, V, u:
# an inline function or variable) or strongly, is an entity with two bodies: the linker keeps
# whichever it meets first, or fails only once a program happens to pull in both objects. Weak
# definitions alone (inline functions, template instantiations) are one body emitted in every user.
# Only what the compiler emitted is read: an inline copy that every caller inlined leaves no symbol
# and passes unseen, at any optimisation that inlines (the sanitizer tree's -O1 inlines a small
# function called once), so a clean run does not prove that no header copies a library's function.
# Usage: one_definition.sh <library.a>...
set -u
if [ "$#" -eq 0 ]; then
  echo "one_definition: no libraries given" >&2
  exit 2
fi
for library in "$@"; do
  if [ ! -f "$library" ]; then
    echo "one_definition: $library is not built" >&2
    exit 2
  fi
done
list=$(mktemp)
trap 'rm -f "$list"' EXIT
# One line per definition: the object (library and member), its type and the mangled name. A
# library holds one member per source file; the index of a member keeps two of one name apart.
for library in "$@"; do
  nm --defined-only "$library" 2>/dev/null | awk -v library="$library" '
    /^$/ { next }
    /:$/ { member = library ":" substr($0, 1, length($0) - 1) "#" (++count); next }
    NF >= 3 && $(NF - 1) ~ /^[TDBRWVu]$/ { print member, $(NF - 1), $NF }
  ' >>"$list" || exit 2
done
found=$(awk '
  { defined[$3] = defined[$3] " " $1 "(" $2 ")"; count[$3]++ }
  $2 ~ /^[TDBR]$/ { strong[$3] = 1 }
  END { for (name in count) if (strong[name] && count[name] > 1) print name defined[name] }
' "$list" | sort)
if [ -n "$found" ]; then
  echo "one_definition: defined in more than one object, at least once strongly:"
  printf '%s\n' "$found" | while read -r name objects; do
    printf '  %s\n    %s\n' "$(echo "$name" | c++filt)" "$objects"
  done
  exit 1
fi
echo "one_definition: $# libraries, every strong definition is the only one"

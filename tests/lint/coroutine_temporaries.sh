#!/usr/bin/env bash
# Fails when a co_await expression creates a lambda that captures by value (GCC 12 destroys such a
# temporary twice; see engine/core/Routine.h). Lambdas capturing only references or `this` are
# trivially destructible and pass. Statements may span lines.
set -u
root="$1"
hits=$(find "$root/engine" "$root/script" "$root/runtime" "$root/delivery" "$root/services" "$root/shell" \
  "$root/app" "$root/toolkit" "$root/tests" \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null |
  xargs -0 perl -0777 -ne '
    s{//[^\n]*}{}g;
    while (/co_await\b[^;]*?\[([^\]\[;]*)\]\s*(?:\(|\{|mutable)/g) {
      my $captures = $1;
      my $safe = 1;
      for my $item (split /,/, $captures) {
        $safe = 0 unless $item =~ /^\s*(?:&\s*\w*|this)?\s*$/;
      }
      next if $safe;
      my $line = 1 + (substr($_, 0, pos($_)) =~ tr/\n//);
      print "$ARGV:$line\n";
    }')
if [ -n "$hits" ]; then
  echo "A lambda capturing by value is created inside a co_await expression; name it first:"
  echo "$hits"
  exit 1
fi
echo "coroutine_temporaries: 1 passed, 0 failed"

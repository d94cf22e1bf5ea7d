#!/usr/bin/env bash
# The module exports exactly its three entry points, and they are plain C names.
set -euo pipefail
so=$1
got=$(nm -D --defined-only "$so" | awk '$2 ~ /^[TtWwDdBbRrVviu]$/ {print $3}' | sort | tr '\n' ' ')
want="GetPluginFactory ModuleEntry ModuleExit "
if [ "$got" != "$want" ]; then
  echo "exports: '$got', expected '$want'"
  exit 1
fi
echo "exports ok: $got"

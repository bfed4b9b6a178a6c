#!/bin/sh
# Checks that each floor of the program includes only from itself and the
# floors below it: system/ from nothing of ours, convert/ from system/, cli/
# from convert/ and system/, vcl/ from system/, ui/ from any of them but cli/.
# Within convert/, the stages (read/, write/, filter/) include neither the
# run nor one another. Prints every include that reaches up or sideways and
# fails if there is one.
top=$1
status=0
check() {
  folder=$1
  allowed=$2
  for file in $(find "$top/$folder" -name '*.h' -o -name '*.cc' -o -name '*.cpp'); do
    grep -Hn '^#include "' "$file" | while IFS= read -r line; do
      target=$(printf '%s\n' "$line" | sed 's/.*#include "\([^/"]*\)\/.*/\1/')
      case " $allowed " in
        *" $target "*) ;;
        *) printf '%s\n' "$line" ;;
      esac
    done
  done
}
# The includes of convert/`$1`/ that name the run or another stage.
check_stage() {
  grep -Hn -E '^#include "convert/((read|write|filter)/|run\.h|batches\.h|worker_pool\.h|start_checks\.h)' \
    $(find "$top/convert/$1" -name '*.h' -o -name '*.cc') | grep -v "#include \"convert/$1/"
}
report=$(check system "system"; check convert "convert system"; check cli "cli convert system";
         check vcl "vcl system"; check ui "ui vcl convert system";
         check_stage read; check_stage write; check_stage filter)
if [ -n "$report" ]; then
  printf 'Includes from a higher floor or a floor beside:\n%s\n' "$report" | sed "s#$top/##"
  status=1
fi
exit $status

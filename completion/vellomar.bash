# SPDX-License-Identifier: MIT
# bash completion for vellomar: its options, the values of --width,
# --format and --media, and the print service's destinations after -P (as
# lpstat -e lists them, printers found on the network included).

_vellomar_destinations() {
  lpstat -e 2>/dev/null
}

_vellomar_values() {
  case $1 in
    -w | --width) printf '%s\n' 80 132 ;;
    --format) printf '%s\n' auto raw text pdf raster png svg ;;
    --media) printf '%s\n' A4 A3 A5 Letter Legal Tabloid ;;
    -P | --printer) printf '%s\n' - ; _vellomar_destinations ;;
  esac
}

_vellomar() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  local option=$prev
  # "--format=ra": bash splits at the "=", which COMP_WORDBREAKS holds.
  if [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == = ]]; then
    option=$prev
    cur=
  fi
  case $option in
    -w | --width | --format | --media | -P | --printer)
      local IFS=$'\n'
      COMPREPLY=($(compgen -W "$(_vellomar_values "$option")" -- "$cur"))
      return
      ;;
    -o | --output)
      # File names as bash-completion completes them: a blank stays part of
      # the name, and a directory gets a "/" to go on into.
      if declare -F _filedir >/dev/null; then
        _filedir
      else
        compopt -o filenames 2>/dev/null
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$cur"))
      fi
      return
      ;;
    -c | --char | --copies)
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "-w --width= -c --char= -n --no-center --sign -o --output= -P --printer= -t --text
      --format= --media= --copies= --wait -h --help -V --version" -- "$cur"))
    [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
  fi
}

complete -F _vellomar vellomar

# SPDX-License-Identifier: MIT
# fish completion for vellomar.
complete -c vellomar -s w -l width -x -a '80 132' -d 'Paper width in columns'
complete -c vellomar -s c -l char -x -d 'Draw the letters with this character'
complete -c vellomar -s n -l no-center -d 'Do not centre the bands'
complete -c vellomar -s o -l output -r -F -d 'Print to a file'
complete -c vellomar -s P -l printer -x -a '- (lpstat -e 2>/dev/null)' -d 'Print to a destination of the print service'
complete -c vellomar -s t -l text -d 'Plain text for the print service to lay out'
complete -c vellomar -l format -x -a 'auto raw text pdf raster' -d 'What is sent'
complete -c vellomar -l media -x -a 'A4 A3 A5 Letter Legal Tabloid' -d 'The paper of a page document'
complete -c vellomar -l copies -x -d 'Copies of each banner'
complete -c vellomar -l wait -d 'Follow each job until it is printed'
complete -c vellomar -s h -l help -d 'Show the help'
complete -c vellomar -s V -l version -d 'Show the version'

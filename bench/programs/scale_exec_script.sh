# The lines of scale_exec.sh as a script file of their own: what an executed
# text should cost about as much as.
# sizes: 5000 20000 80000
bash "$(dirname "$0")/scale_exec.sh" "${1:-160000}" script

#!/usr/bin/env bash
# A floor of kiosks scanning together: 1,100 kiosks (127.1.x.y, one socket
# each) send one scan each within a few milliseconds to tarivued (Windows CE,
# whose first frame leaves at once), and the run counts the kiosks answered.
# Beside it, in the same run, a bare socket with the kernel's default receive
# buffer (net.core.rmem_default) that reads only after the burst: what the
# controller kept before its buffer was sized.
#   bench/tarivue/service/rafale.sh [kiosks] [build folder]
# Goes into a private network namespace when it can (root: unshare -n).
set -euo pipefail
cd "$(dirname "$0")/../../.."

bornes=${1:-1100}
construction=${2:-build}
for f in tarivued tarivue-articles; do
  [ -x "$construction/bin/$f" ] || { echo "introuvable : $construction/bin/$f (construire d'abord)" >&2; exit 1; }
done
command -v python3 > /dev/null || { echo "python3 manquant (paquet Debian python3)" >&2; exit 1; }

if [ -z "${QUILLON_BANC_ISOLE:-}" ] && [ "$(id -u)" = 0 ] && command -v unshare > /dev/null; then
  exec env QUILLON_BANC_ISOLE=1 unshare -n bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
ulimit -n 4096

dossier=$(mktemp -d /tmp/tarivued-rafale.XXXXXX)
trap 'rm -rf "$dossier"' EXIT
mkdir -p "$dossier/programme" "$dossier/serveur/\$001"
cp "$construction/bin/tarivued" "$dossier/programme/"
printf '[COMMUN]\r\nCHEMIN_SERVEUR=%s\r\n' "$dossier/serveur" > "$dossier/programme/QUILLON.INI"
printf '[BORNE PRIX]\r\nTYPE DE BORNE=2\r\nTYPE RECHERCHE=0\r\nPORT ECOUTE WINDOWSCE=23456\r\nPORT EMISSION WINDOWSCE=23457\r\n' > "$dossier/serveur/Quillon_Borne.ini"
printf '[COMMUN]\r\nNORME_EAN13=1\r\nNORME_EAN8=1\r\n' > "$dossier/serveur/\$001/PREFERENCES.INI"
printf 'CODEEAN;LIBELLE;PVTTC\n1417620422003;PATE A TARTINER 400G;2.49\n' > "$dossier/articles.csv"
"$construction/bin/tarivue-articles" importe "$dossier/serveur/\$001" "$dossier/articles.csv" > /dev/null

python3 - "$dossier/programme" "$bornes" <<'PYTHON'
import os, select, socket, subprocess, sys, time

programme, nombre = sys.argv[1], int(sys.argv[2])
ecoute, emission = 23456, 23457
scan = b"1417620422003\t"

def bornes():
    liste = []
    for i in range(nombre):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("127.1.%d.%d" % (i // 250, i % 250 + 1), emission))
        s.setblocking(False)
        liste.append(s)
    return liste

def rafale(liste, vers):
    debut = time.monotonic()
    for s in liste:
        s.sendto(scan, vers)
    return (time.monotonic() - debut) * 1000

def repondues(liste, attente):
    recues = set()
    attente_poll = select.poll()
    par_fd = {}
    for s in liste:
        attente_poll.register(s, select.POLLIN)
        par_fd[s.fileno()] = s
    fin = time.monotonic() + attente
    while time.monotonic() < fin:
        for fd, _ in attente_poll.poll(100):
            s = par_fd[fd]
            try:
                while s.recv(65536):
                    recues.add(fd)
            except BlockingIOError:
                pass
    return len(recues)

# The peer: the kernel's default buffer, read after the burst.
nu = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
nu.bind(("127.0.0.1", ecoute))
liste = bornes()
duree_nu = rafale(liste, ("127.0.0.1", ecoute))
time.sleep(0.5)
nu.setblocking(False)
gardes = 0
try:
    while nu.recv(65536):
        gardes += 1
except BlockingIOError:
    pass
tampon_defaut = nu.getsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF)
nu.close()

env = dict(os.environ, LC_ALL="C.UTF-8")
p = subprocess.Popen([os.path.join(programme, "tarivued"), "-D001"], cwd=programme, env=env,
                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
lu = b""
debut = time.monotonic()
while b"Activation UDP OK" not in lu:
    if p.poll() is not None or time.monotonic() - debut > 30:
        sys.exit("tarivued n'a pas démarré : " + lu.decode(errors="replace"))
    lu += os.read(p.stderr.fileno(), 4096)
time.sleep(0.3)
duree = rafale(liste, ("127.0.0.1", ecoute))
servies = repondues(liste, 3.0)
p.terminate()
p.wait(20)

print("rafale de %d scans en %.1f ms (socket nue : %.1f ms)" % (nombre, duree, duree_nu))
print("socket nue, tampon par défaut (%d octets) : %d datagrammes gardés sur %d" % (tampon_defaut, gardes, nombre))
print("tarivued : %d bornes répondues sur %d (rapport à la socket nue : %.2f)" % (servies, nombre, servies / max(gardes, 1)))
PYTHON

#!/usr/bin/env bash
# The package under a real systemd: a Debian 12 container whose PID 1 is
# systemd (systemd-nspawn -b, its own network), the package installed with
# apt, then what a shop's administrator does with the service tarivue@001:
# enable and start (active through the readiness notification, its socket
# tarivue@001.socket enabled with it), a scan answered, a reload to another
# kiosk model, a refused reload that fails while the old settings keep
# answering (another port than the socket's among them), a datagram from one
# of the machine's own addresses ignored, the port never taken by another user
# (controller running, stopped, restarting, crashed, upgraded), a scan that
# starts a stopped controller, a stop with exit status 0, another port given
# to the socket, removal keeping the data, purge removing the user, and a new
# installation serving the data kept.
#
#   bash tests/e2e/systemd/TestServiceSystemd.sh build/quillon_1.0.0_amd64.deb
#
# The root file system is built once with mmdebstrap from the machine's apt
# sources (the package's dependencies included, since the container has no
# network) and kept as a tarball in QUILLON_CACHE_RACINE (default
# /var/cache/quillon/essais), outside any build folder; it is built again
# when missing or when the list of its packages changes. Needs root. Where the
# test cannot run it says why in one line and exits 77 (skipped), or 1 in CI
# (CI=true).
set -euo pipefail

paquet=${1:-}
cache=${QUILLON_CACHE_RACINE:-/var/cache/quillon/essais}

impossible() {
    echo "TestServiceSystemd : non exécuté : $*" >&2
    if [ "${CI:-}" = true ]; then exit 1; fi
    exit 77
}

[ -n "$paquet" ] && [ -f "$paquet" ] || impossible "paquet .deb introuvable (« $paquet »)"
[ "$(id -u)" -eq 0 ] || impossible "il faut être root (systemd-nspawn, mmdebstrap)"
for outil in mmdebstrap:mmdebstrap systemd-nspawn:systemd-container nsenter:util-linux dpkg-deb:dpkg ip:iproute2; do
    command -v "${outil%%:*}" > /dev/null || impossible "${outil%%:*} absent (paquet ${outil#*:}, scripts/dependances.sh)"
done
paquet=$(readlink -f "$paquet")

# --- The root file system, cached ------------------------------------------

# systemd as PID 1, and every package the package depends on (first choice of
# each alternative, versions left to the archive).
inclus=$(dpkg-deb -f "$paquet" Depends | tr ',' '\n' | sed -E 's/\|.*//; s/\(.*\)//; s/[[:space:]]//g' | grep -v '^$' | sort -u | tr '\n' ',')
inclus="systemd-sysv,${inclus%,}"
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$f" ] && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || impossible "aucune source apt configurée sur cette machine"
empreinte=$( (echo "$inclus"; cat "${sources[@]}") | sha256sum | cut -c1-16)
tarball="$cache/racine-bookworm-$empreinte.tar"
if [ ! -s "$tarball" ]; then
    echo "Construction de la racine Debian 12 ($inclus) dans $tarball"
    mkdir -p "$cache"
    journal_mmdebstrap=$(mktemp)
    if ! mmdebstrap --quiet --format=tar --variant=minbase --include="$inclus" bookworm "$tarball.partiel" "${sources[@]}" > "$journal_mmdebstrap" 2>&1; then
        tail -5 "$journal_mmdebstrap" >&2
        rm -f "$tarball.partiel" "$journal_mmdebstrap"
        impossible "mmdebstrap n'a pas pu construire la racine (archive Debian injoignable ?)"
    fi
    rm -f "$journal_mmdebstrap"
    mv "$tarball.partiel" "$tarball"
fi

# --- The container ---------------------------------------------------------

travail=$(mktemp -d /var/tmp/quillon-systemd.XXXXXX)
racine="$travail/racine"
nspawn=""
arrete_conteneur() {
    if [ -n "$nspawn" ] && kill -0 "$nspawn" 2> /dev/null; then
        kill -TERM "$nspawn" 2> /dev/null || true
        for _ in $(seq 1 40); do kill -0 "$nspawn" 2> /dev/null || break; sleep 0.5; done
        kill -KILL "$nspawn" 2> /dev/null || true
        wait "$nspawn" 2> /dev/null || true
    fi
    rm -rf "$travail"
}
trap arrete_conteneur EXIT

mkdir "$racine"
tar -xf "$tarball" -C "$racine"
cp "$paquet" "$racine/root/"
# On a machine whose own PID 1 is not systemd, nspawn cannot register the
# container nor move into a unit of its own.
# pidfd_getfd, by which the socket unit's ExecStartPost takes the port's
# socket from systemd, is outside nspawn's default system call filter.
systemd-nspawn --quiet -D "$racine" -b --register=no --keep-unit --private-network \
    --system-call-filter='pidfd_open pidfd_getfd' \
    --machine="quillon-$$" > "$travail/console.txt" 2>&1 < /dev/null &
nspawn=$!

# The container's init, the child of systemd-nspawn. nspawn first forks a
# child of its own ("systemd-nspawn"), which starts the init and exits: that
# one is passed over, or every later nsenter would target a vanished process.
chef=""
for _ in $(seq 1 100); do
    # ps fails while the container has no process yet (pipefail, set -e).
    chef=$(ps --ppid "$nspawn" -o pid=,comm= 2> /dev/null | awk '$2 != "systemd-nspawn" { print $1; exit }' || true)
    [ -n "$chef" ] && break
    kill -0 "$nspawn" 2> /dev/null || break
    sleep 0.1
done
[ -n "$chef" ] || { tail -20 "$travail/console.txt" >&2; impossible "systemd-nspawn n'a pas démarré le conteneur"; }

# A command inside the container, with the container's own environment.
dans() {
    timeout 120 nsenter --target "$chef" --all -- \
        /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 HOME=/root "$@"
}

# Booted once its manager answers (its socket comes a moment after its start)
# and has no job left.
etat=""
for _ in $(seq 1 120); do
    etat=$(dans systemctl is-system-running --wait 2>&1 || true)
    case "$etat" in running | degraded) break ;; esac
    kill -0 "$nspawn" 2> /dev/null || break
    sleep 0.5
done
case "$etat" in
running | degraded) ;;
*)
    tail -20 "$travail/console.txt" >&2
    impossible "le systemd du conteneur n'a pas fini de démarrer ($etat)"
    ;;
esac

# --- Checks ----------------------------------------------------------------

reussis=0
echecs=0
verifie() { # verifie "what" command...: the command's success is the check's
    local quoi=$1
    shift
    if "$@"; then
        echo "ok - $quoi"
        reussis=$((reussis + 1))
    else
        echo "ÉCHEC - $quoi"
        echecs=$((echecs + 1))
    fi
}
contient() { grep -qF -- "$2" <<< "$1"; }
propriete() { dans systemctl show -P "$2" "$1"; }
# Waits up to $1 seconds for a command to succeed.
attend() {
    local limite=$(($(date +%s) + $1))
    shift
    until "$@"; do
        [ "$(date +%s)" -lt "$limite" ] || return 1
        sleep 0.2
    done
}

unite=tarivue@001.service
code=1417620422003
actif_sur() { # active (running) with the readiness status of port $1
    [ "$(propriete "$unite" ActiveState)/$(propriete "$unite" SubState)" = active/running ] \
        && [ "$(propriete "$unite" StatusText)" = "Activation UDP OK Port ecoute = $1" ]
}
scan() { # scan MODEL LISTENING-PORT KIOSK-PORT: the simulator's output
    dans tarivue-simulateur --modele "$1" --vers "127.0.0.1:$2" --depuis "127.0.0.2:$3" --code "$code" 2>&1
}
parametres() { # the kiosk settings, written as the user quillon
    printf '[BORNE PRIX]\r\n%s\r\n' "$1" | dans runuser -u quillon -- tee /var/lib/quillon/Quillon_Borne.ini > /dev/null
}

# One more of the machine's addresses, which the controller learns by netlink:
# a datagram from it on the listening port comes from the controller itself.
nsenter --target "$chef" --net -- ip address add 127.0.0.3/8 dev lo

installe() {
    local sortie
    sortie=$(dans apt-get install --yes --no-install-recommends "/root/$(basename "$paquet")" 2>&1) || { echo "$sortie"; return 1; }
    [ "$(dans dpkg-query -W -f='${Status}' quillon)" = "install ok installed" ]
}
verifie "apt-get install ./$(basename "$paquet")" installe
verifie "l'utilisateur système quillon et son dossier de base, partagé avec le groupe (2770)" \
    test "$(dans stat -c %U:%G:%a /var/lib/quillon)" = quillon:quillon:2770

# The dossier as the README sets it up.
dans install -d -o quillon -g quillon -m 2770 '/var/lib/quillon/$001'
printf 'CODEEAN;LIBELLE;PVTTC\n%s;PATE A TARTINER;2,49\n' "$code" | dans runuser -u quillon -- tee /var/lib/quillon/articles.csv > /dev/null
dans runuser -u quillon -- tarivue-articles importe '/var/lib/quillon/$001' /var/lib/quillon/articles.csv > /dev/null
parametres $'TYPE DE BORNE=2\r\nPORT ECOUTE WINDOWSCE=9000\r\nPORT EMISSION WINDOWSCE=1235'

dans systemctl enable --now "$unite" > /dev/null 2>&1 || true
verifie "enable --now : activé, actif (en cours) par la notification « prêt »" \
    attend 10 eval 'actif_sur 9000 && [ "$(dans systemctl is-enabled "$unite")" = enabled ]'
verifie "enable --now : la prise tarivue@001.socket est activée et écoute" \
    test "$(dans systemctl is-enabled tarivue@001.socket)/$(propriete tarivue@001.socket ActiveState)" = enabled/active
sortie=$(scan windowsce 9000 1235 || true)
verifie "un scan reçoit sa réponse" contient "$sortie" "PATE A TARTINER"

# Another user of the machine tries to bind the kiosks' port $1 for $2
# seconds (0: once), on every address, with every reuse option: prints its
# attempts and how many were taken, succeeds when none was.
squatte() {
    dans runuser -u nobody -- perl -MSocket=:DEFAULT,inet_pton,SO_REUSEPORT -e '
        my ($port, $duree) = @ARGV;
        my ($essais, $pris, $fin) = (0, 0, time + $duree);
        do {
            for my $a ([AF_INET, pack_sockaddr_in($port, INADDR_ANY)], [AF_INET6, pack_sockaddr_in6($port, inet_pton(AF_INET6, "::"))]) {
                socket(my $s, $a->[0], SOCK_DGRAM, 0) or die "socket: $!";
                setsockopt($s, SOL_SOCKET, SO_REUSEADDR, 1);
                setsockopt($s, SOL_SOCKET, SO_REUSEPORT, 1);
                $essais++;
                if (bind($s, $a->[1])) { $pris++ } elsif (!$!{EADDRINUSE}) { die "bind: $!" }
                close $s;
            }
            select(undef, undef, undef, 0.001);
        } while (time < $fin);
        print "$essais essais, $pris pris\n";
        exit($pris ? 1 : 0);' "$1" "$2"
}
# The same during a command: the tries start before it and end after it.
squatte_pendant() { # squatte_pendant PORT command...
    local port=$1 fichier
    shift
    fichier=$(mktemp)
    squatte "$port" 8 > "$fichier" 2>&1 &
    local essayeur=$!
    sleep 1
    "$@" > /dev/null 2>&1 || true
    wait "$essayeur"
    local code=$?
    echo "   ($(cat "$fichier"))"
    rm -f "$fichier"
    return "$code"
}
verifie "contrôleur en service : un autre utilisateur ne peut pas prendre le port 9000" squatte 9000 0

pid=$(propriete "$unite" MainPID)
parametres $'TYPE DE BORNE=0\r\nPORT ECOUTE GEMPSY=9000\r\nPORT EMISSION GEMPSY=4322'
verifie "systemctl reload réussit" dans systemctl reload "$unite"
verifie "rechargé vers GEMPSY, actif sur le port de la prise, même processus" \
    attend 10 eval 'actif_sur 9000 && [ "$(propriete "$unite" MainPID)" = "$pid" ]'
sortie=$(scan gempsy 9000 4322 || true)
verifie "un scan GEMPSY reçoit sa réponse" contient "$sortie" "PATE A TARTINER"

# A refused reload: the unit's reload checks the settings first and fails,
# the controller is not signalled and keeps answering on the settings in
# force (GEMPSY on 4321, same process). A SIGHUP sent past the check is
# refused by the controller itself, which serves on as well.
au_journal() { dans journalctl --quiet --no-pager -u "$unite" | grep -qF -- "$1"; }
sert_encore() { # the same process, active on 4321, answers a GEMPSY scan
    local s
    s=$(scan gempsy 9000 4322 || true)
    actif_sur 9000 && [ "$(propriete "$unite" MainPID)" = "$pid" ] && contient "$s" "PATE A TARTINER"
}
# Another listening port than the socket's: the check run by the reload reads
# the socket's port from the controller's process.
parametres $'TYPE DE BORNE=0\r\nPORT ECOUTE GEMPSY=4321\r\nPORT EMISSION GEMPSY=4322'
verifie "port 4321 hors de la prise : systemctl reload échoue" eval '! dans systemctl reload "$unite" 2> /dev/null'
verifie "port 4321 hors de la prise : le journal dit comment faire" \
    attend 5 au_journal 'Paramètres refusés -> Le port d'"'"'écoute des paramètres (4321) n'"'"'est pas celui que systemd tient pour le contrôleur (tarivue@001.socket, port UDP 9000) : remettez le port 9000 dans les paramètres, ou donnez le port 4321 à la prise avec "systemctl edit tarivue@001.socket"'
verifie "port 4321 hors de la prise : les anciens paramètres répondent" sert_encore
dans systemctl kill --kill-who=main --signal=HUP "$unite"
verifie "port 4321 hors de la prise, SIGHUP sans vérification : le contrôleur refuse et sert encore" \
    attend 10 au_journal 'Une exception est survenue lors du rechargement des paramètres -> Le port d'"'"'écoute des paramètres (4321)'
verifie "port 4321 hors de la prise, SIGHUP : les anciens paramètres répondent, même processus" sert_encore
parametres $'TYPE DE BORNE=9\r\nPORT ECOUTE GEMPSY=9000\r\nPORT EMISSION GEMPSY=4322'
verifie "rechargement refusé (TYPE DE BORNE=9) : systemctl reload échoue" eval '! dans systemctl reload "$unite" 2> /dev/null'
verifie "rechargement refusé : le journal dit pourquoi" au_journal 'Paramètres refusés -> Le paramètre "TYPE DE BORNE" vaut 9'
verifie "rechargement refusé : les anciens paramètres répondent, même processus" sert_encore
# Hand edits a little wrong: a comment after the number, a key's typo. Either
# would silently run the default; the reload fails and says where.
parametres $'TYPE DE BORNE=1 ; SCANTECH\r\nPORT ECOUTE GEMPSY=9000\r\nPORT EMISSION GEMPSY=4322'
verifie "TYPE DE BORNE=1 ; SCANTECH : systemctl reload échoue" eval '! dans systemctl reload "$unite" 2> /dev/null'
verifie "TYPE DE BORNE=1 ; SCANTECH : le journal nomme la ligne et la valeur" \
    attend 5 au_journal 'Paramètres refusés -> Le paramètre "TYPE DE BORNE" vaut "1 ; SCANTECH" dans "/var/lib/quillon/Quillon_Borne.ini", ligne 2'
verifie "TYPE DE BORNE=1 ; SCANTECH : les anciens paramètres répondent" sert_encore
parametres $'TYPE DE BORNES=1\r\nPORT ECOUTE GEMPSY=9000\r\nPORT EMISSION GEMPSY=4322'
verifie "clé TYPE DE BORNES : systemctl reload échoue" eval '! dans systemctl reload "$unite" 2> /dev/null'
verifie "clé TYPE DE BORNES : le journal nomme la clé la plus proche" au_journal 'la clé connue la plus proche est "TYPE DE BORNE"'
verifie "clé TYPE DE BORNES : les anciens paramètres répondent" sert_encore
dans runuser -u quillon -- sh -c 'rm /var/lib/quillon/Quillon_Borne.ini && mkdir /var/lib/quillon/Quillon_Borne.ini'
verifie "dossier à la place de Quillon_Borne.ini : systemctl reload échoue" eval '! dans systemctl reload "$unite" 2> /dev/null'
verifie "dossier à la place de Quillon_Borne.ini : les anciens paramètres répondent" sert_encore
dans systemctl kill --kill-who=main --signal=HUP "$unite"
verifie "SIGHUP sans vérification : le contrôleur refuse et garde ses paramètres" \
    attend 10 au_journal "(les paramètres en service sont gardés)"
verifie "SIGHUP refusé : les anciens paramètres répondent, même processus" sert_encore
dans runuser -u quillon -- rmdir /var/lib/quillon/Quillon_Borne.ini
parametres $'TYPE DE BORNE=0\r\nPORT ECOUTE GEMPSY=9000\r\nPORT EMISSION GEMPSY=4322'

# A datagram forged with the source 127.0.0.3 (one of the machine's addresses)
# and the listening port, sent through a raw socket (perl-base is in every
# Debian system): it reaches the controller whatever its socket options.
dans perl -MSocket -e '
    my ($source, $port, $donnees) = (inet_aton("127.0.0.3"), 9000, "'"$code"'\t");
    my $udp = pack("nnnn", $port, $port, 8 + length $donnees, 0) . $donnees;
    my $ip = pack("CCnnnCCna4a4", 0x45, 0, 20 + length $udp, 0, 0, 64, 17, 0, $source, inet_aton("127.0.0.1"));
    socket(my $s, AF_INET, SOCK_RAW, 255) or die "socket: $!";
    send($s, $ip . $udp, 0, pack_sockaddr_in(0, inet_aton("127.0.0.1"))) or die "send: $!";'
journal_ignoree() {
    dans journalctl --quiet --no-pager -u "$unite" -g "Trame ignorée : elle vient du contrôleur lui-même \\(127\\.0\\.0\\.3, port 9000\\)" | grep -q .
}
verifie "une trame d'une adresse de la machine sur le port d'écoute est ignorée" attend 10 journal_ignoree
verifie "aucune erreur de socket netlink au journal" \
    eval '! dans journalctl --quiet --no-pager -u "$unite" | grep -q "AF_NETLINK"'

# An unknown code, which the controller counts in the dossier's
# QUILLON_INCONNUS.db, written at the latest when it stops.
code=2000000009995 scan gempsy 9000 4322 > /dev/null || true
verifie "systemctl stop réussit" dans systemctl stop "$unite"
verifie "arrêté avec le code de sortie 0" \
    test "$(propriete "$unite" ExecMainCode)/$(propriete "$unite" ExecMainStatus)/$(propriete "$unite" Result)" = "1/0/success"
verifie "les codes inconnus du service restent au groupe quillon, qui les écrit (660)" \
    test "$(dans stat -c %G:%a '/var/lib/quillon/$001/QUILLON_INCONNUS.db')" = quillon:660
verifie "contrôleur arrêté : la prise tient le port, un autre utilisateur ne peut pas le prendre" \
    eval '[ "$(propriete tarivue@001.socket ActiveState)" = active ] && squatte 9000 0'
# Socket activation: the kiosk's scan starts the stopped controller and is
# answered (the start's time given to the answer).
sortie=$(dans tarivue-simulateur --modele gempsy --vers 127.0.0.1:9000 --depuis 127.0.0.2:4322 --code "$code" --attente 5000 2>&1 || true)
verifie "contrôleur arrêté : un scan le démarre et reçoit sa réponse" \
    eval 'contient "$sortie" "PATE A TARTINER" && actif_sur 9000'

# The socket alone, as at boot before the controller starts: systemd binds
# with SO_REUSEADDR, which the socket's ExecStartPost takes off at once.
dans systemctl stop tarivue@001.socket > /dev/null 2>&1 || true
dans systemctl start tarivue@001.socket > /dev/null 2>&1 || true
verifie "prise seule, contrôleur jamais démarré : un autre utilisateur ne peut pas prendre le port" \
    eval '[ "$(propriete "$unite" ActiveState)" = inactive ] && squatte 9000 0'
dans systemctl start "$unite" > /dev/null 2>&1 || true
attend 10 actif_sur 9000 || true

pid=$(propriete "$unite" MainPID)
verifie "pendant systemctl restart : un autre utilisateur ne prend jamais le port" \
    squatte_pendant 9000 dans systemctl restart "$unite"
nouveau() { local p; p=$(propriete "$unite" MainPID); [ "$p" != 0 ] && [ "$p" != "$pid" ] && actif_sur 9000; }
verifie "après systemctl restart : un nouveau processus sert" attend 10 nouveau
sortie=$(scan gempsy 9000 4322 || true)
verifie "après systemctl restart : un scan reçoit sa réponse" contient "$sortie" "PATE A TARTINER"

pid=$(propriete "$unite" MainPID)
verifie "après kill -9, jusqu'au nouveau processus : un autre utilisateur ne prend jamais le port" \
    squatte_pendant 9000 dans /bin/sh -c "kill -9 $pid"
verifie "après kill -9, un nouveau processus sert dans les 10 s" attend 10 nouveau

# The same package installed over itself, as an upgrade: the running
# controller is restarted on the new program, the port held throughout.
# A dossier enabled by a version without the socket unit: its socket is not
# enabled; the upgrade enables it.
dans rm -f /etc/systemd/system/sockets.target.wants/tarivue@001.socket
dans systemctl daemon-reload
pid=$(propriete "$unite" MainPID)
mise_a_niveau() { dans dpkg -i "/root/$(basename "$paquet")"; }
verifie "pendant la mise à niveau : un autre utilisateur ne prend jamais le port" squatte_pendant 9000 mise_a_niveau
verifie "mise à niveau : le contrôleur redémarre sur le nouveau programme" attend 10 nouveau
verifie "mise à niveau : la prise d'un dossier activé avant elle est activée" \
    test "$(dans systemctl is-enabled tarivue@001.socket)" = enabled

# Another port for the kiosks, as docs/tarivue.md says: the socket's drop-in,
# then the settings, then the socket restarted (the controller with it).
dans mkdir -p /etc/systemd/system/tarivue@001.socket.d
printf '[Socket]\nListenDatagram=\nListenDatagram=4321\n' | dans tee /etc/systemd/system/tarivue@001.socket.d/port.conf > /dev/null
parametres $'TYPE DE BORNE=0\r\nPORT ECOUTE GEMPSY=4321\r\nPORT EMISSION GEMPSY=4322'
dans systemctl daemon-reload
dans systemctl restart tarivue@001.socket > /dev/null 2>&1 || true
dans systemctl start "$unite" > /dev/null 2>&1 || true
verifie "prise sur le port 4321 : le contrôleur y sert" attend 10 actif_sur 4321
sortie=$(scan gempsy 4321 4322 || true)
verifie "prise sur le port 4321 : un scan reçoit sa réponse" contient "$sortie" "PATE A TARTINER"
verifie "prise sur le port 4321 : un autre utilisateur ne peut pas le prendre" squatte 4321 0

sortie=$(dans apt-get remove --yes quillon 2>&1) || echo "$sortie"
verifie "remove : service arrêté, programme parti" \
    eval '[ "$(propriete "$unite" ActiveState)" != active ] && ! dans test -e /usr/lib/quillon/tarivue'
verifie "remove : données, réglages et utilisateur conservés" \
    eval 'dans test -s "/var/lib/quillon/\$001/QUILLON_FICHIERS.db" && dans test -s /etc/quillon/QUILLON.INI && dans getent passwd quillon > /dev/null'

sortie=$(dans apt-get purge --yes quillon 2>&1) || echo "$sortie"
verifie "purge : utilisateur et groupe quillon supprimés" eval '! dans getent passwd quillon && ! dans getent group quillon'
verifie "purge : réglages et liens d'activation supprimés, données conservées" \
    eval '! dans test -e /etc/quillon && ! dans test -L "/etc/systemd/system/multi-user.target.wants/$unite" && dans test -s "/var/lib/quillon/\$001/QUILLON_FICHIERS.db"'

# A new installation: the new user quillon gets the kept data back, so the
# enabled controller serves the same articles.
installe || true
verifie "réinstallé : les données conservées appartiennent au nouvel utilisateur" \
    test "$(dans stat -c %U '/var/lib/quillon' '/var/lib/quillon/$001' '/var/lib/quillon/$001/QUILLON_FICHIERS.db' /var/lib/quillon/Quillon_Borne.ini | sort -u)" = quillon
dans systemctl start "$unite" > /dev/null 2>&1 || true
verifie "réinstallé : le contrôleur démarre sur les données conservées" attend 10 actif_sur 4321
sortie=$(scan gempsy 4321 4322 || true)
verifie "réinstallé : un scan reçoit sa réponse" contient "$sortie" "PATE A TARTINER"

if [ "$echecs" -gt 0 ]; then
    echo "--- journal de $unite"
    dans journalctl --quiet --no-pager -u "$unite" | tail -40 || true
    echo "--- journal de tarivue@001.socket"
    dans journalctl --quiet --no-pager -u tarivue@001.socket | tail -20 || true
fi
echo "$reussis passed, $echecs failed"
[ "$echecs" -eq 0 ]

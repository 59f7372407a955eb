import type { HandbookBundle } from "./handbookTypes";

// Written for English readers: an organization's staff, its IT manager and
// its client administrators. Guidance, not legal text: the directive is
// paraphrased, never quoted as binding wording.
export const handbookEn: HandbookBundle = {
  title: "Cybersecurity & NIS2 Handbook",
  subtitle: "Practical guide for organizations using Kestrano",
  introParagraphs: [
    "This handbook is for the people who make NIS2 work in practice: the decision-makers who answer for cybersecurity, the IT staff who run the computers and networks, and the client administrators who manage their organization in the Kestrano portal. It also has short chapters for everyone who simply works on a computer with the Orvexia agent. It follows Directive (EU) 2022/2555, known as NIS2, and explains in plain words what the directive expects, how the portal and the desktop agent help, and what remains your organization's own work.",
    "Responsibility is shared, and it helps to know where the line runs. Velmora Security, as the provider, supplies the Kestrano platform, monitoring integrations such as the Wazuh agent, and the visibility that comes from them: device posture, alerts, vulnerability and configuration findings, and a structured place to record your NIS2 work. Your organization implements the controls, decides how to treat its risks, keeps the evidence and meets its legal obligations, including reporting significant incidents to the authorities. The platform shows you where you stand; it does not take the obligations off your shoulders.",
    "Read the chapters in the order of the table of contents, or jump to the one you need: each entry links to its chapter. Do the day-to-day work in the portal: open it with “Open web portal” at the top of this page, sign in, and keep measures, evidence, incidents, risks, suppliers and training records up to date there. This handbook ships with the desktop app and works offline. To keep a copy, or to hand it to a colleague or an auditor, press “Print / PDF” and choose a printer, or save it as a PDF file.",
  ],
  disclaimerParagraphs: [
    "This handbook is educational and operational guidance only. It is not legal advice, it does not interpret the law that binds your organization, and following it does not guarantee compliance with NIS2 or with the national law that transposes the directive in your country. Whether your organization is in scope, which authority supervises it and exactly how it must report are settled by national legislation and the competent authority; ask your legal counsel where you are unsure. Scores and statuses in the portal are working tools for improvement, not a certificate or an official assessment.",
  ],
  chapters: [
    {
      id: "how-to-use",
      title: "How to use this handbook and the portal",
      sections: [
        {
          heading: "Suggested reading order",
          paragraphs: [
            "If you are new to NIS2, start with the chapter on NIS2 in practice, then read the portal overview so that you know where things live. Managers and client administrators should continue with the three chapters on the ten measures: for each measure they explain what the directive asks for, what good evidence looks like and where to record it in the portal. Setup administrators at the provider begin with the chapter on the NIS2 baseline, which describes how a new organization is prepared before anyone else signs in.",
            "Staff who only work on a computer with the agent need far less: the chapter on the Orvexia desktop agent explains what the program does and the few things expected of them, and the last chapter says when to contact support or the security team. IT staff should also read the chapter on devices, configuration assessment and vulnerabilities, because that is where the portal's technical findings come from and where most improvement work starts. Come back to the handbook whenever the portal shows a gap you do not understand.",
          ],
        },
        {
          heading: "Roles",
          paragraphs: [
            "Client administrators are the people in your organization who manage it in the Kestrano portal: usually the IT manager, the information security officer or another manager appointed by the management. They sign in with an organization manager account, keep the NIS2 measures, evidence, incidents, risks, suppliers and training records current, and decide what is done about each finding. In the desktop app they use the “NIS2 compliance” page. End users are all other staff with the Orvexia agent on their computer: their part is to keep it running and to report anything that looks wrong.",
            "Platform staff work for the provider. Setup administrators create your organization in the portal and seed its NIS2 baseline; analysts and the security operations center (SOC), where your contract includes one, watch the alerts from your devices and help with incidents; reviewers check the evidence you submit and set the official status and score of each measure. Platform staff support your work but do not take your decisions: accepting a risk, approving a policy or notifying an authority stays with your organization and its management body.",
          ],
        },
      ],
    },
    {
      id: "nis2-overview",
      title: "NIS2 in practice (non-legal overview)",
      sections: [
        {
          heading: "What NIS2 expects at a high level",
          paragraphs: [
            "NIS2, Directive (EU) 2022/2555, aims at a high common level of cybersecurity across the European Union. It covers medium-sized and large organizations in the sectors listed in its Annexes I and II, among them energy, transport, banking, health, drinking water, digital infrastructure, public administration, postal services, waste management, manufacturing and digital providers, and some entities regardless of their size. Entities are either essential or important. Both carry the same core duties, but essential entities are supervised more closely and proactively, while important entities are supervised mainly after the fact, when there are signs of non-compliance. Each member state transposes the directive into national law, and it is that law which binds your organization.",
            "The heart of the directive is Article 21: entities must take appropriate and proportionate technical, operational and organizational measures to manage the risks to their network and information systems, following an all-hazards approach. Article 21(2) names ten areas, points (a) to (j), and the portal follows them as measures 1 to 10: risk analysis and security policies; incident handling; business continuity and crisis management; supply chain security; security in acquisition, development and maintenance, including vulnerability handling; assessing the effectiveness of the measures; cyber hygiene and training; cryptography and encryption; human resources security, access control and asset management; and multi-factor authentication with secured communications.",
            "Two further articles shape daily work. Under Article 20, the management body approves the cybersecurity risk-management measures, oversees their implementation and can be held liable for infringements; its members must follow training, and entities are encouraged to offer similar training to their staff regularly. Under Article 23, a significant incident is reported to the national CSIRT or the competent authority in stages: an early warning within 24 hours of becoming aware of it, an incident notification within 72 hours, and a final report within one month of the notification. Serious infringements can lead to fines and other enforcement measures, so each of these duties needs a named owner.",
          ],
        },
        {
          heading: "Why “100” may require both process and technology",
          paragraphs: [
            "A measure in the portal reaches 100 only when both halves are in place. Technology alone rarely proves a measure: BitLocker on every laptop supports measure 8, but without an approved cryptography policy and a record of where recovery keys are kept, a reviewer cannot see that encryption is managed deliberately. Paperwork alone is not enough either: a backup policy without restore tests, or a training plan without attendance records, describes intentions rather than practice. Expect your score to rise as you add both the documents that say what you do and the records and device data that show you do it.",
          ],
        },
      ],
    },
    {
      id: "portal-tour",
      title: "Kestrano portal overview",
      sections: [
        {
          heading: "Dashboard",
          paragraphs: [
            "The dashboard is the first page you see after signing in to the portal. It sums up your organization at a glance: how many devices are enrolled and reporting, how their security posture looks, recent alerts and open incidents, and the NIS2 compliance score with the measures that still need work. Use it for a daily or weekly check rather than as a place to work: when a figure looks wrong or keeps growing, follow it into the view behind it. IT managers will find it worth a look before each management meeting, so that the status they report is current.",
          ],
        },
        {
          heading: "Devices",
          paragraphs: [
            "Devices lists every computer enrolled with the Orvexia agent. For each one you see its name, when it last reported, its posture (firewall, antivirus, Windows Update, disk encryption, UAC and the integrity of the agent itself), the state of its Wazuh agent, and the configuration and vulnerability findings collected from it. New computers are added here too: the portal shows a seven-character code that the user types into the agent's activation screen. A device that has stopped reporting, or has been unhealthy for days, is the first thing to follow up, because it is also a gap in your evidence.",
          ],
        },
        {
          heading: "Alerts & incidents",
          paragraphs: [
            "Alerts are the security signals that the Wazuh agents on your devices send to the platform, each with a level, the rule that fired and, where known, the MITRE ATT&CK technique. Most are routine, some deserve a closer look, and a few point to a real incident. For those, open an incident record in the portal, describe what happened and keep the timeline: when you became aware, what you did and when you reported. For significant incidents the portal tracks the Article 23 deadlines of 24 hours, 72 hours and one month, and the desktop app shows the open deadlines on its “Security Health” page.",
          ],
        },
        {
          heading: "Compliance",
          paragraphs: [
            "The compliance view holds your NIS2 work: the ten measures with their status, score and notes, the evidence and policies you upload for each, and the registers of risks, suppliers and training. Its resources tab holds this handbook. The official status and score of a measure are set by the provider after reviewing your evidence; keeping the notes and evidence current is up to you. Organization managers also see a summary of the same data in the desktop app, on the “NIS2 compliance” page, where they can edit the notes of each measure; everything else is changed in the portal.",
          ],
        },
      ],
    },
    {
      id: "orvexia-desktop",
      title: "Orvexia — desktop agent",
      sections: [
        {
          heading: "What the program does on your PC",
          paragraphs: [
            "Orvexia is a small program that keeps your computer connected to your organization's security portal. It is activated once, with the seven-character code from the portal and a display name for the computer. From then on it starts when you sign in to Windows, sits in the notification area beside the clock, and reports the state of the computer to the portal in signed, encrypted requests: every few minutes while it runs, and once an hour in the background through a scheduled task. Its tray icon turns green, yellow or red, so that you can see the overall state at a glance.",
            "At each report the agent checks six things: whether the Windows firewall is on for all profiles, whether antivirus real-time protection is active, the Windows Update status, whether BitLocker protects the system drive, whether User Account Control (UAC) is on, and whether the agent's own program file is unchanged. The “Security Health” page shows the result of each check, with guidance on how to fix it and a button to check again. While USB monitoring is switched on in Settings, the agent also records when USB storage devices are connected and removed, so that the organization can see which removable media reach its computers.",
            "During activation the agent installs and configures the Wazuh security agent, the monitoring component that collects security events from Windows and sends them to the provider's platform, and from then on it keeps the Wazuh service running. The alerts that come from it appear on the “Signals” page, where you can filter them by date and severity and save the list as a PDF report for your records. On the “Tickets” page you can ask your support team for help and follow their answers. Managers with an organization manager account also find the “NIS2 compliance” page here.",
            "When a computer may be compromised, network isolation can be applied to it through the agent: the agent sets the Windows firewall to block every connection except those to the Wazuh manager, HTTPS and DNS, so that monitoring and investigation can continue while a threat cannot spread across the network. While the network is isolated, a banner in the app says so. The agent also looks for a newer version of itself at start-up and shows a notice when one is available, and it can show Windows notifications when the state of the computer changes in a way that needs your attention.",
          ],
        },
        {
          heading: "What end users should do",
          paragraphs: [
            "Keep the agent running. Leave “Start with Windows” switched on in Settings, and when you close the window, let the program carry on in the notification area. A computer whose agent is closed stops reporting and looks to the portal like a device that has gone silent. If the tray icon turns yellow or red, open the app and look at “Security Health”: it tells you which check failed and what to do about it. Many fixes, such as turning the firewall back on or installing pending updates, take a minute; if you lack the rights for one, ask your IT team.",
            "Do not tamper with the agent or with the Wazuh agent. Do not uninstall them, stop their services, change their files, deactivate the device in Settings or add firewall exceptions to get around them, even when a game, a tool or a website seems to demand it. If the program gets in the way of your work, report it instead of working around it: your IT team can usually resolve the conflict properly. Tampering is easy to spot, because a failed integrity check or a silent device shows up in the portal, and in the meantime the computer is left unprotected.",
            "Report anything suspicious, and report it early. On the “Tickets” page, open a new ticket with a short subject and a description of what you saw: when it happened, what you were doing and any message on the screen. Typical reasons are a phishing e-mail whose link you clicked, a lost or stolen laptop, a USB stick of unknown origin, an antivirus warning or a computer behaving strangely. For anything urgent, such as suspected ransomware or an account you no longer control, also call your IT or security contact at once. Your organization's reporting deadlines run from the moment it becomes aware of an incident, so an early report gives your team the most time.",
            "If the app shows that the network is isolated, do not press “Restore network access” unless your IT or security team asks you to, and do not switch to another network or a phone hotspot to get around it. Isolation is a deliberate protective step: leave the computer switched on, because investigators may need it as it is, and follow the team's instructions; they will tell you when access can be restored. Beyond that, everyday hygiene applies: lock the screen when you step away, keep your password to yourself, and approve a multi-factor sign-in request only when you started the sign-in yourself.",
          ],
        },
        {
          heading: "What the app does not replace",
          paragraphs: [
            "The agent is one part of your protection, not all of it. It does not replace the antivirus, the firewall or Windows Update: it checks that they are working and tells you when they are not. It does not back up your files, it does not decide whether an incident has to be reported, and it reports nothing to the authorities on your behalf. It does not replace your organization's policies, training and access management, or the judgment of your IT and security staff. And a green icon does not mean that nothing can go wrong; it means that the basic protections the agent checks are in place.",
          ],
        },
      ],
    },
    {
      id: "admin-nis2-bootstrap",
      title: "For setup administrators — NIS2 baseline in the portal",
      sections: [
        {
          heading: "Seeding an organization (Admin → NIS2 setup)",
          paragraphs: [
            "When a new organization joins the platform, a setup administrator at the provider seeds its NIS2 baseline from Admin → NIS2 setup. This step creates the ten measures, one for each point of Article 21(2), each with its description, and adds the templates for the policies that the measures call for, which the organization then adapts to its own circumstances. Before running it, check that the organization's details in the portal are correct, and agree with the client who will be its first client administrator and who on the client's side approves the policies.",
            "Treat seeding as a one-time step for each organization. If something needs to change later, correct the individual measure or template instead of seeding again, because measures that already carry notes, evidence or a reviewed score are part of the client's record. After seeding, create the client administrator's account, preferably with multi-factor authentication, prepare the codes for the first devices if enrolment is part of the onboarding, and record the date of the handover, so that it is clear from when the organization maintains its own NIS2 data.",
          ],
        },
        {
          heading: "After bootstrap — client admins and end users",
          paragraphs: [
            "Once the baseline exists, the client administrator takes over. Start by reading the ten measures and writing a short note on each about where the organization stands today. Then adapt the policy templates, have them approved by the management body and upload them to the measures they belong to. Fill the registers step by step: the main risks, the critical suppliers and the training held so far. Sign in with your organization manager account; if it requires multi-factor authentication, as it should, work in the web portal, since the desktop app's “NIS2 compliance” page will then send you there.",
            "In parallel, roll the agent out to the computers. For each computer, add a device in the portal and give the user its seven-character code, or enrol the computers yourself while setting them up; the code is typed once into the activation screen, together with a display name that helps you recognize the device later. Tell staff in a few sentences what the agent does, that it must stay running and how to report problems through “Tickets”. After a week, check in the portal that every computer reports and that its Wazuh agent is active, and chase the ones that are missing.",
          ],
        },
      ],
    },
    {
      id: "measures-1-3",
      title: "Measures 1–3: Risk & policies, incidents, continuity",
      sections: [
        {
          heading: "Measure 1 — Risk analysis and security policies",
          paragraphs: [
            "Measure 1 corresponds to Article 21(2)(a): policies on risk analysis and information system security. In practice it means knowing what you protect and against what. List the services your organization provides and the systems, data and people they depend on. For each, consider what could go wrong, from ransomware and phishing to a power cut, a fire or the loss of a key supplier, since NIS2 asks for an all-hazards approach. Rate likelihood and impact, decide how to treat each risk, and write the result down in a risk register with an owner and a review date.",
            "The information security policy sets out, in a few pages, how the organization approaches security: who is responsible, which rules apply to everyone and how the policy is reviewed. It should be approved by the management body, which Article 20 makes accountable for the measures. Good evidence for this measure is the approved policy with its date and version, the risk register, and minutes showing that management reviewed both within the past year. In the portal, record the risks in the risk register, upload the policy to measure 1 and use its notes to say when the next review is due.",
          ],
        },
        {
          heading: "Measure 2 — Incident handling",
          paragraphs: [
            "Measure 2 corresponds to Article 21(2)(b): incident handling, meaning the prevention, detection, analysis and containment of incidents, the response to them and the recovery from them. Write a simple procedure that everyone can follow: how staff report a suspected incident, who assesses it, who may decide on steps such as isolating a computer, and who informs management. Keep a contact list, including the provider's support, the national CSIRT and your legal adviser, where you can find it even when e-mail is down. Practice the procedure at least once a year with a short exercise built on a realistic scenario.",
            "For significant incidents, Article 23 sets the reporting stages: an early warning to the CSIRT or competent authority without undue delay and within 24 hours of becoming aware of the incident, an incident notification within 72 hours of becoming aware, with an initial assessment, and a final report no later than one month after the notification. Where appropriate, the recipients of your services must also be informed. Record each incident in the portal as soon as you know of it, with the time you became aware, so that its deadlines are tracked; the device alerts and the PDF reports from the “Signals” page help you rebuild the timeline.",
          ],
        },
        {
          heading: "Measure 3 — Business continuity and crisis management",
          paragraphs: [
            "Measure 3 corresponds to Article 21(2)(c): business continuity, such as backup management and disaster recovery, and crisis management. Start from your most important services and decide how long each may be unavailable and how much data you can afford to lose. Back up by those targets, keep at least one copy offline or otherwise out of reach of ransomware, and test restoring regularly: a backup that has never been restored is only a hope. The agent and the portal do not make backups, so this measure rests on your own tools and suppliers.",
            "Crisis management covers the hours when normal routines no longer work. Decide in advance who leads in a crisis, how the crisis team meets if the office or e-mail is unavailable, who speaks to customers, staff, the media and the authorities, and which decisions may be taken without the usual approvals. Keep the plan short, with a printed copy where it will be needed. Good evidence is the continuity plan, the backup policy, restore test records with dates and results, and exercise notes with the lessons learned. Upload them to measure 3 and note the date of the next test.",
          ],
        },
      ],
    },
    {
      id: "measures-4-6",
      title: "Measures 4–6: Supply chain, secure lifecycle, effectiveness",
      sections: [
        {
          heading: "Measure 4 — Supply chain security",
          paragraphs: [
            "Measure 4 corresponds to Article 21(2)(d): supply chain security, including the security aspects of your relationships with direct suppliers and service providers. Many incidents arrive through a supplier: an IT service company with remote access, a cloud service, a software update. List the suppliers your important services depend on, rate how critical each one is, and record them in the portal's supplier register. Article 21(3) asks you to take into account the vulnerabilities specific to each supplier and the overall quality of its products and cybersecurity practices, including its secure development procedures.",
            "For critical suppliers, put security into the contract: how they protect your data and their access to your systems, how quickly they tell you about an incident that affects you, whether you may ask for evidence or audit them, and what happens when the contract ends. Review their access regularly and remove what is no longer needed. Velmora Security, as the provider of the platform and the monitoring, is one of your suppliers too and belongs in the register. Good evidence is the register with criticality ratings, the security clauses or questionnaires of critical suppliers, and records of their periodic review.",
          ],
        },
        {
          heading: "Measure 5 — Acquisition, development, maintenance",
          paragraphs: [
            "Measure 5 corresponds to Article 21(2)(e): security in the acquisition, development and maintenance of network and information systems, including vulnerability handling and disclosure. When you buy or build a system, set security requirements from the start: supported versions, a secure configuration, updates for its whole life and who installs them. Keep systems patched, with a regular rhythm for routine updates and a faster path for critical vulnerabilities, and retire systems that no longer receive fixes. If you develop software, review and test it for security before release, and give others a way to report vulnerabilities to you.",
            "This is the measure for which the devices provide the most evidence, which is why the chapter on configuration assessment and vulnerabilities is linked to it. The Wazuh agent reports installed software with known vulnerabilities and the configuration checks that fail; the Orvexia agent reports the Windows Update status of each computer. Review these findings regularly, fix the critical ones first, and for anything you decide to leave, record why and until when. In the portal, upload your patch management procedure to measure 5 and note the review dates; the vulnerability figures show whether the work is paying off.",
          ],
        },
        {
          heading: "Measure 6 — Effectiveness of measures",
          paragraphs: [
            "Measure 6 corresponds to Article 21(2)(f): policies and procedures to assess the effectiveness of cybersecurity risk-management measures. Having measures is not enough; you need to know whether they work. Choose a few indicators you can follow without much effort, such as the share of computers passing all posture checks, the time taken to install critical updates, the number of reported phishing attempts, training coverage or restore test results. Review them at fixed intervals, for example every quarter, and present them to management together with what you intend to change.",
            "Add independent checks where they are proportionate: an internal audit, a review by an outside consultant, a penetration test of your internet-facing systems, or a tabletop exercise of the incident procedure. Every finding should become an action with an owner and a deadline, and every closed action a note of what was done. The portal's compliance score and the provider's review of your evidence are one input to this measure, not its whole content. Good evidence is the list of indicators with their values over time, audit and test reports, and the minutes of management reviews.",
          ],
        },
      ],
    },
    {
      id: "measures-7-10",
      title: "Measures 7–10: Training, cryptography, HR/access, MFA",
      sections: [
        {
          heading: "Measure 7 — Cyber hygiene and training",
          paragraphs: [
            "Measure 7 corresponds to Article 21(2)(g): basic cyber hygiene practices and cybersecurity training. Hygiene is the set of everyday habits that prevents most incidents: updates installed, strong and unique passwords, multi-factor authentication, locked screens, care with links and attachments, no unknown USB sticks, and reporting anything suspicious. Write these rules on one short page that anyone can read in five minutes, and make it part of onboarding for new staff. The posture checks of the Orvexia agent help with the technical side of hygiene on each computer.",
            "Training should reach everyone, with content that fits the role: short regular sessions and phishing awareness for all staff, deeper training for IT staff, and for the management body the training that Article 20(2) requires of its members, so that they can judge the risks and the measures they approve. Record every training in the portal's training register, with the person, the type of training and the date, so that coverage is visible and gaps can be filled. Good evidence is the training plan, attendance records and the materials used.",
          ],
        },
        {
          heading: "Measure 8 — Cryptography",
          paragraphs: [
            "Measure 8 corresponds to Article 21(2)(h): policies and procedures regarding the use of cryptography and, where appropriate, encryption. Write down where encryption is required: on laptops and removable media, for data sent over networks, for backups and for sensitive data in cloud services. State which methods are acceptable, who manages keys and certificates, where recovery keys are kept and how certificates are renewed before they expire. Keep the policy practical: an IT manager should be able to check every rule against the real systems.",
            "On Windows computers, full-disk encryption with BitLocker is the main safeguard for lost or stolen devices, and the Orvexia agent checks at every report whether the system drive is protected. A computer shown without encryption should be encrypted promptly, and its recovery key stored where the IT team can find it, but never on the same device. For data in transit, use HTTPS and other encrypted protocols and retire outdated ones. Good evidence is the cryptography policy, the portal's posture data showing encrypted devices, and a record of where recovery keys are held.",
          ],
        },
        {
          heading: "Measure 9 — HR, access control, asset management",
          paragraphs: [
            "Measure 9 corresponds to Article 21(2)(i): human resources security, access control policies and asset management. Access should follow the principle of least privilege: everyone gets the rights their work requires, administrator rights are kept for the few who need them and used through separate accounts, and access is reviewed at regular intervals. Tie access to the personnel process: when someone joins, changes role or leaves, their accounts, rights and devices are adjusted the same day. Staff should know their security duties, which belong in their terms of employment and in onboarding.",
            "Asset management means knowing what you have: computers, servers, network devices, software, cloud services and important data, each with an owner. For computers, the portal's device list is a useful, continuously updated part of this inventory, since every enrolled computer reports its name, Windows version and security state; compare it with your purchase records and look into computers that are missing from it. User Account Control, which the agent checks, helps keep everyday work apart from administrator rights. Good evidence is the access control policy, access review records and the asset inventory.",
          ],
        },
        {
          heading: "Measure 10 — MFA and secure communications",
          paragraphs: [
            "Measure 10 corresponds to Article 21(2)(j): the use of multi-factor or continuous authentication, secured voice, video and text communications, and secured emergency communication systems within the organization, where appropriate. Start with multi-factor authentication (MFA) where it matters most: e-mail, remote access, cloud services, administrator accounts and the Kestrano portal itself. Where you can, prefer authenticator apps or security keys to codes sent by text message, and teach staff never to approve a sign-in request they did not start themselves.",
            "Secured communications means choosing tools for calls, video meetings and messaging that encrypt their traffic and are managed by the organization, rather than personal accounts. Plan as well how you will communicate in an emergency, when the usual systems are down or compromised: for example a separate messaging group, or a list of phone numbers kept outside your systems. Test it during exercises. Good evidence is the authentication policy, a report of MFA coverage by system and account type, and the description of the emergency communication channel, all uploaded to measure 10.",
          ],
        },
      ],
    },
    {
      id: "devices-sca-vuln",
      title: "Devices: SCA, vulnerabilities, and posture",
      relatedMeasureNumbers: [5],
      sections: [
        {
          heading: "Security Configuration Assessment (SCA)",
          paragraphs: [
            "Security Configuration Assessment (SCA) is a function of the Wazuh agent: it regularly compares the computer's settings with a benchmark of recommended secure settings, such as password and account lockout rules, audit logging, services that should be off, and the settings of Windows components. Each check passes, fails or does not apply, and the portal shows the failed checks per device and in total. Not every failed check has to be fixed, since some recommendations do not fit your environment. Fix the ones that matter, document why you accept the others, and watch the trend rather than a single day's number.",
          ],
        },
        {
          heading: "Vulnerabilities",
          paragraphs: [
            "Vulnerability findings come from the software inventory of each computer, which the platform compares with public databases of known vulnerabilities. Each finding names the affected program and version and carries a severity from low to critical. The desktop app shows the counts on its “Security Health” page and in its vulnerability summary. Work from the top: critical and high findings on computers that are exposed or hold sensitive data come first. Most findings disappear once the program is updated or removed; where no update exists yet, limit the exposure and record the decision in the portal.",
          ],
        },
        {
          heading: "Posture fields",
          paragraphs: [
            "Posture fields are the values the Orvexia agent itself sends at every sync: whether the Windows firewall is on for the domain, private and public profiles, whether antivirus real-time protection is active, the Windows Update status, whether BitLocker protects the system drive, whether UAC is on, whether the agent's own file is unchanged, whether the Wazuh service is running and whether the network is isolated, together with the computer's name, its Windows version and the number of connected USB storage devices. A field that stays red on a computer points to a concrete fix, described on that computer's “Security Health” page.",
          ],
        },
      ],
    },
    {
      id: "evidence-scoring",
      title: "Evidence, provider review, and improvement",
      sections: [
        {
          heading: "Submitting evidence as client admin",
          paragraphs: [
            "Evidence shows that a measure exists in practice, not only on paper. For each measure, upload to it in the portal the documents that prove it: approved policies and procedures, registers, reports, meeting minutes, training records, test results or screenshots of settings. Name files clearly, with the document, its version and its date, and remove personal data the reviewer does not need. Use the measure's notes to explain briefly what the evidence shows and what is still in progress. The provider reviews what you submit and sets the official status and score; if something is missing, the review says so.",
          ],
        },
        {
          heading: "Closing gaps",
          paragraphs: [
            "A gap is any measure that is not yet fully in place, whether the score shows it, a reviewer pointed it out or your own assessment found it. Turn each gap into a concrete action with an owner and a deadline, and start with the gaps that carry the most risk rather than the easiest points. Technical gaps, such as unencrypted computers or missing updates, are often closed quickly with the help of the device data; organizational ones, such as an unapproved policy or untested backups, take longer and need management's support. When an action is done, upload the new evidence and note the change, so that the next review can raise the score.",
          ],
        },
      ],
    },
    {
      id: "escalation",
      title: "When to contact your SOC or provider",
      sections: [
        {
          heading: "Operational support",
          paragraphs: [
            "Contact the SOC or the provider straight away when you suspect an incident: high-severity alerts you cannot explain, signs of ransomware, an account used by someone else, a lost device with sensitive data, or a computer that has been isolated. Use the agreed phone number or channel for anything urgent, and open a ticket as well, so that the case is on record. For everyday matters, such as an agent that does not report, a check you cannot fix or a question about the portal, a ticket is enough. Include the device name, the time and what you have already tried.",
          ],
        },
        {
          heading: "What we do not replace",
          paragraphs: [
            "The provider supplies the platform, the monitoring and support; it does not take over your organization's legal responsibilities. Deciding whether an incident is significant, notifying the CSIRT or competent authority within the deadlines, informing the recipients of your services, approving policies, accepting risks and overseeing the measures remain the duties of your organization and its management body. Nor do we replace your IT operations, your backups, your legal counsel or the guidance of the national authorities. We help you see, document and respond; the decisions and the obligations stay with you.",
          ],
        },
      ],
    },
  ],
};
